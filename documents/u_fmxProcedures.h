#pragma once
// The procedures module: checks that a document may be listed, has the report service render it
// as PDF, saves it in the per-user home folder, and mails files. Created once, never shown; every
// procedure runs synchronously and reports failure by throwing.

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include "platform/net/Http.h"
#include "platform/net/Smtp.h"
#include "platform/ui/Form.h"

class TfmxProcedures : public ui::Form {
    Q_OBJECT
  public:
    explicit TfmxProcedures(QWidget* parent = nullptr);

    // The report service's client component: the address each report call sets anew, and the
    // options of its HTTP transport (time limits; the server's certificate is always verified).
    struct ReportClientComponent {
        QString URL;
        net::HttpOptions httpOptions;
    } HTTPRIOprintDoc;

    // Time limits and extra CA file of the mail exchanges; host, port and account come from the
    // settings (fixed account) or from the operator's record.
    net::SmtpOptions mailOptions;

    // The listing check, the report, the file "<home>/<pFileName>.pdf" (a rooted pFileName stands
    // alone) replaced whole, then pNrExemplare times the shell verb pPrintOpen ("open" opens with
    // the default program, "print" prints through the PDF print command) on it. Returns the path.
    // An empty report is refused before anything is written or started.
    QString printDocNume(const QDateTime& pDataDoc, const QString& pTipDoc, const QString& pNrDoc,
                         bool pDaNuMarcheazaListarea, const QString& pRptNume,
                         const QString& pFileName, const QString& pPrintOpen, int pNrExemplare);
    // The same report as Base64, CR LF after every 76 characters; nothing written or started. An
    // empty report is refused as for printDocNume.
    QString getB64PrintDocNume(const QDateTime& pDataDoc, const QString& pTipDoc,
                               const QString& pNrDoc, bool pDaNuMarcheazaListarea,
                               const QString& pRptNume);
    // Mails the file through the fixed mail account (settings mail/kalvo_*), to itself.
    void sendMailVYR_Kalvo(const QString& fileAttachment);
    // Mails the files with the operator's own mail settings, from the operator's mail user.
    void sendMailVYR(const QString& pSubject, const QString& pBody, const QString& pToEmailAdress,
                     const QStringList& pListaFisiereDeAtasat);

    // The full path printDocNume writes for pFileName; throws on characters a path cannot hold.
    static QString pdfPath(const QString& pFileName);
    // Base64 with CR LF after every 76 characters of output.
    static QString base64Lines(const QByteArray& data);

  private:
    QByteArray fetchReport(const QDateTime& pDataDoc, const QString& pTipDoc, const QString& pNrDoc,
                           bool pDaNuMarcheazaListarea, const QString& pRptNume);
};

extern TfmxProcedures* fmxProcedures;
