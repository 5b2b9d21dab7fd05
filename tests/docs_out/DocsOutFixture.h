#pragma once
// The order window and its modules as the program creates them, plus the procedures module,
// over the test database, with a local report service over HTTPS whose answer for a document is
// "%PDF <tipDoc> <nrDoc> <marcheazaListare>", a home folder of its own, and the shell and the
// sleeper recorded instead of run.

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "tests/orders/OrdersFixture.h"
#include "tests/peers/HttpPeer.h"
#include "tests/support/SysFakes.h"

class DocsOutTest : public OrdersTest {
  public:
    static const QByteArray kServicePath;

    // One printDoc request as the report service received it.
    struct ReportCall {
        QString user, password, dataBase, fileType, reportName;
        QString dataDoc, tipDoc, nrDoc, marcheazaListare;
    };
    QList<ReportCall> reportCalls() const;
    // What the peer answers for a document.
    static QByteArray pdfFor(const QString& tipDoc, const QString& nrDoc, bool marked);
    static QByteArray soapAnswer(const QByteArray& pdf);

    QString home() const { return home_.path(); }
    QByteArray readFile(const QString& path) const;

  protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<peers::HttpPeer> report;
    testsupport::RecordingShell shell;
    testsupport::RecordingSleeper sleeper;

  private:
    QTemporaryDir home_;
    QByteArray savedHome_;
};
