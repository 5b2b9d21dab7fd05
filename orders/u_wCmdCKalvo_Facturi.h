#pragma once
// "Genereaza Factura" and "Genereaza Facturi" of the order window: the company database makes
// the invoice of an order from its delivery note and renders its EDI XML, and the XML goes at
// once to the EDI provider named in firma_servicii_web.

#include <QByteArray>
#include <QDate>
#include <QString>
#include <stdexcept>

class TwCmdCKalvo;

namespace net {
struct HttpResponse;
}

namespace orders {

// Time limits of one upload: the provider has this long to take the connection, then to take
// the request and to answer it. Tests shorten them.
struct EdiUploadTimeouts {
    int connectMs = 2000;
    int sendMs = 60000;
    int answerMs = 60000;
};

// The one place the EDI upload request is made: POST of the form "key", "type" = "INVOIC",
// "md5" (of the file bytes) and "file" to url, with the provider's time limits. Transport
// failures throw; the answer, whatever its status, is returned.
net::HttpResponse postEdiInvoice(const QString& url, const QByteArray& key, const QByteArray& xml,
                                 const EdiUploadTimeouts& timeouts);

class TwCmdCKalvo_Facturi {
  public:
    explicit TwCmdCKalvo_Facturi(TwCmdCKalvo& window) : w_(window) {}

    // The invoice of the order on the current row; after its upload the order is selected again
    // and the status bar says so.
    void ButtonGenereazaFacturaClick();
    // After "Sigur ?": the invoice of every listed order that has a delivery note and no
    // invoice, in list order.
    void ButtonGenereazaFacturiClick();

    EdiUploadTimeouts timeouts;

  private:
    enum class Step { Skipped, GenerationFailed, Uploaded };
    // A failure after the invoice was made: its number (empty when the database gave none) and
    // the reason it was not sent.
    class NotSent : public std::runtime_error {
      public:
        NotSent(const QString& nrFact, const QString& reason);
        const QString& message() const { return message_; }

      private:
        QString message_;
    };
    // One order: generation, XML, provider settings, upload. A failure after the generation
    // leaves as NotSent; a failed generation is shown here and ends the step.
    Step invoiceStep();
    // The XML of the invoice just made, the provider's settings, the upload.
    void upload(const QDate& dataFact, const QString& tipFact, const QString& nrFact);
    // Shows the order again with its invoice, then fails with the message of notSent.
    [[noreturn]] void reportNotSent(const NotSent& notSent);

    TwCmdCKalvo& w_;
};

}  // namespace orders
