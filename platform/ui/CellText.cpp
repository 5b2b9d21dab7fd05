/*
 * Converts dataset values to the text of a grid cell or line edit and back, and measures how wide
 * a date cell must be. cellText picks the regional date, date-time or number format by field type,
 * shows booleans as "True"/"False" and shows nulls as empty text. parseCellText reverses it and
 * throws through invalid() when text does not fit the type. The width helpers format a fixed
 * sample date, swap every digit for the font's widest one, and measure the result.
 */
#include "platform/ui/CellText.h"

#include <QFontMetrics>
#include <QLocale>
#include <QStyle>
#include <QWidget>
#include <stdexcept>

#include "platform/db/Locale.h"

namespace ui {

namespace {

// The default locale, used for reading numbers typed in the regional form.
QLocale numberLocale() {
    QLocale l;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    return l;
}

// Builds messages such as "'abc' is not a valid integer value"; being noreturn lets a parse case
// end on this call without a return.
[[noreturn]] void invalid(const QString& text, const char* what) {
    throw std::runtime_error(
        QStringLiteral("'%1' is not a valid %2").arg(text, QLatin1String(what)).toStdString());
}

}  // namespace

QString cellText(const QVariant& value, db::FieldType type) {
    // Checked before the type, so a null shows as empty text whatever the field's type.
    if (!value.isValid() || value.isNull()) return QString();
    switch (type) {
        case db::FieldType::Date:
            return db::locale::formatDate(value.toDate());
        case db::FieldType::DateTime:
            return db::locale::formatDateTime(value.toDateTime());
        case db::FieldType::Double:
            return db::locale::formatNumber(value.toDouble());
        case db::FieldType::Boolean:
            // parseCellText reads these words back, case aside.
            return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        default:
            return value.toString();
    }
}

QVariant parseCellText(const QString& text, db::FieldType type) {
    const QString t = text.trimmed();
    switch (type) {
        case db::FieldType::String:
        case db::FieldType::Memo:
        case db::FieldType::Unknown:
            // The untrimmed text: spaces the operator typed stay in text fields, and empty text
            // stays an empty string, not null.
            return text;
        default:
            break;
    }
    // Blank or whitespace-only input is null for every other type.
    if (t.isEmpty()) return QVariant();
    bool ok = false;
    switch (type) {
        case db::FieldType::Integer: {
            const qlonglong v = numberLocale().toLongLong(t, &ok);
            if (!ok) invalid(text, "integer value");
            return v;
        }
        case db::FieldType::Double: {
            double v = numberLocale().toDouble(t, &ok);
            // Falls back to the C locale, so "3.5" is still read where the regional decimal sign
            // is a comma.
            if (!ok) v = QLocale::c().toDouble(t, &ok);
            if (!ok) invalid(text, "floating point value");
            return v;
        }
        case db::FieldType::Boolean: {
            const QString l = t.toLower();
            if (l == "true" || l == "t" || l == "1") return true;
            if (l == "false" || l == "f" || l == "0") return false;
            invalid(text, "boolean value");
        }
        case db::FieldType::Date: {
            const QDate d = db::locale::parseDate(t);
            if (!d.isValid()) invalid(text, "date");
            return d;
        }
        case db::FieldType::DateTime: {
            const QDateTime dt = db::locale::parseDateTime(t);
            if (!dt.isValid()) invalid(text, "date and time");
            return dt;
        }
        default:
            return text;
    }
}

namespace {

// text with every digit drawn as the widest digit of fm.
QString widestDigits(QString text, const QFontMetrics& fm) {
    // Starts at '0' and replaces it only on a strictly wider digit, so on ties the lower digit
    // wins.
    QChar widest = QLatin1Char('0');
    for (char c = '1'; c <= '9'; ++c)
        if (fm.horizontalAdvance(QLatin1Char(c)) > fm.horizontalAdvance(widest))
            widest = QLatin1Char(c);
    for (QChar& c : text)
        if (c.isDigit()) c = widest;
    return text;
}

}  // namespace

QString widestDateText(const QFontMetrics& fm) {
    // 28 December: two digits for both day and month, so every digit place of the format is
    // present.
    return widestDigits(db::locale::formatDate(QDate(2000, 12, 28)), fm);
}

int dateCellWidth(const QWidget* view, db::FieldType type) {
    const QFontMetrics fm = view->fontMetrics();
    // Each part of the time, 20:58:58.888, also has its full number of digits.
    const QDate day(2000, 12, 28);
    const QString sample = type == db::FieldType::DateTime
                               ? cellText(QDateTime(day, QTime(20, 58, 58, 888)), type)
                               : cellText(day, db::FieldType::Date);
    // An item view draws a cell's text inside a margin on either side and a grid line.
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // With a 70-pixel sample and a margin of 2 (focus margin 1, plus 1) the width is 70 + 4 + 2 =
    // 76.
    return fm.horizontalAdvance(widestDigits(sample, fm)) + 2 * margin + 2;
}

}  // namespace ui
