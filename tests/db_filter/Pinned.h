#pragma once
// Regional formats pinned for the tests of this folder, whatever the machine's locale says.

#include <gtest/gtest.h>

#include "platform/db/Locale.h"

class PinnedFormats : public ::testing::Test {
  protected:
    void SetUp() override {
        db::locale::setShortDateFormat("dd.MM.yyyy");
        db::locale::setLongTimeFormat("HH:mm:ss");
    }
    void TearDown() override {
        db::locale::setShortDateFormat(QString());
        db::locale::setLongTimeFormat(QString());
    }
};

// Runs a test body in a fixed time zone, so conversions of offsets give known wall-clock times.
class ZoneGuard {
  public:
    explicit ZoneGuard(const char* zone)
        : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ")) {
        qputenv("TZ", zone);
    }
    ~ZoneGuard() {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
    }

  private:
    bool had_;
    QByteArray old_;
};
