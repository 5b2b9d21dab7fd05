#pragma once
// Stand-ins for the shell and the sleeper: they record what the program would start and how
// long it would sleep, and start nothing. Creating one installs it; destroying it restores the
// real one.

#include <QList>
#include <QString>
#include <QStringList>

#include "platform/sys/Shell.h"

namespace testsupport {

class RecordingShell : public sys::Shell {
  public:
    struct Call {
        QString action;   // "open" or "start"
        QString program;  // the file opened, or the program started
        QStringList arguments;
    };

    RecordingShell() { sys::setShell(this); }
    ~RecordingShell() override { sys::setShell(nullptr); }
    RecordingShell(const RecordingShell&) = delete;
    RecordingShell& operator=(const RecordingShell&) = delete;

    void open(const QString& path) override { calls.append({QStringLiteral("open"), path, {}}); }
    void start(const QString& program, const QStringList& arguments) override {
        calls.append({QStringLiteral("start"), program, arguments});
    }

    QList<Call> calls;
};

class RecordingSleeper : public sys::Sleeper {
  public:
    RecordingSleeper() { sys::setSleeper(this); }
    ~RecordingSleeper() override { sys::setSleeper(nullptr); }
    RecordingSleeper(const RecordingSleeper&) = delete;
    RecordingSleeper& operator=(const RecordingSleeper&) = delete;

    void sleep(int milliseconds) override { sleeps.append(milliseconds); }

    QList<int> sleeps;
};

}  // namespace testsupport
