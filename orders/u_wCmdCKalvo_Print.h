#pragma once
// The order window's print, mail and export commands: invoices and delivery notes fetched as PDF
// through the procedures module and opened, printed or mailed; the list written to a CSV file.

#include <QDate>
#include <QString>

class TwCmdCKalvo;

namespace orders {

class CmdCKalvoPrint {
  public:
    explicit CmdCKalvoPrint(TwCmdCKalvo& window) : w_(window) {}

    void ButtonPrintFacturaClick();
    void ButtonPrintFacturiClick();
    void ButtonPrintAvizeClick();
    void ButtonEmailAvizeClick();
    void ButtonExportComenziClick();

    // The name (without ".pdf") a document's PDF gets in the home folder: the prefix, the date as
    // yyyy-MM-dd, "_nr_" and the number, where each character a file name cannot carry (path
    // separators, ':', wildcards, quotes, '<', '>', '|', control characters) and the escape '%'
    // itself becomes '%' and its two hexadecimal digits ("F/1" gives "F%2F1"). The same document
    // always gets the same name, two numbers never share one, and a number without those
    // characters stands as it is.
    static QString pdfFileName(const QString& prefix, const QDate& date, const QString& number);

  private:
    QString fetchInvoice(bool markListed);
    QString fetchDeliveryNote(bool markListed);
    // Reloads the list, rebuilds the grid and goes to the first row.
    void reloadForBatch();
    bool takesDeliveryNote() const;

    TwCmdCKalvo& w_;
};

}  // namespace orders
