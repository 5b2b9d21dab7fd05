#pragma once
// Regional formats of dates and times as the operator's settings give them. The application may
// override them at start (settings), and the tests pin them.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <string>
#include <string_view>

namespace db::locale {

// Short date format, Qt notation (e.g. "dd.MM.yyyy"). A two-digit year of the system's format is
// widened to four digits, as the desktop's own short date does.
QString shortDateFormat();
QString longTimeFormat();                     // e.g. "HH:mm:ss"
void setShortDateFormat(const QString& fmt);  // empty: back to the system's
void setLongTimeFormat(const QString& fmt);

QString formatDate(const QDate& d);
// Short date, a blank and the long time; the time left out when it is exactly midnight.
QString formatDateTime(const QDateTime& dt);
// A date typed in the short format (ISO yyyy-MM-dd accepted too); invalid QDate when neither fits.
QDate parseDate(const QString& text);
QDateTime parseDateTime(const QString& text);

// How the lists show a floating-point number, and so the text that a "like" filter meets: up
// to 15 significant digits, trailing zeros dropped, no group separator, the regional decimal
// separator and minus sign (of the default QLocale). Kept here, in one place, so grids and the
// filter language cannot drift apart.
class NumberFormat {
  public:
    NumberFormat();  // takes the regional separators now
    static constexpr size_t kBufferSize = 64;
    // Writes the text of v as UTF-8 into buf and returns it.
    std::string_view format(double v, char (&buf)[kBufferSize]) const;
    QString format(double v) const;

  private:
    std::string decimal_, minus_;
};

QString formatNumber(double v);

}  // namespace db::locale
