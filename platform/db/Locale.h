#pragma once
// Regional formats of dates and times as the operator's settings give them. The application may
// override them at start (settings), and the tests pin them.

#include <QDate>
#include <QDateTime>
#include <QString>

namespace db::locale {

// Short date format, Qt notation (e.g. "dd.MM.yyyy"). A two-digit year of the system's format is
// widened to four digits, as the desktop's own short date does.
QString shortDateFormat();
QString longTimeFormat();  // e.g. "HH:mm:ss"
void setShortDateFormat(const QString& fmt);  // empty: back to the system's
void setLongTimeFormat(const QString& fmt);

QString formatDate(const QDate& d);
// Short date, a blank and the long time; the time left out when it is exactly midnight.
QString formatDateTime(const QDateTime& dt);
// A date typed in the short format (ISO yyyy-MM-dd accepted too); invalid QDate when neither fits.
QDate parseDate(const QString& text);
QDateTime parseDateTime(const QString& text);

}  // namespace db::locale
