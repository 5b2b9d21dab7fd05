#include "platform/ui/DateEdit.h"

#include <QAction>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QStyle>
#include <stdexcept>

#include "platform/db/Locale.h"
#include "platform/ui/CellText.h"
#include "platform/ui/Form.h"
#include "platform/ui/Style.h"

namespace ui {

namespace {

// Characters that can make up a date as typed: digits and the separators of the short format
// and of ISO.
QString dateCharacters() {
    QString separators = QStringLiteral("-./");
    for (const QChar c : db::locale::shortDateFormat())
        if (!c.isLetterOrNumber() && c != '\'' && !separators.contains(c)) separators += c;
    return QRegularExpression::escape(separators);
}

// Bare digits as the short format's date: each day and month run takes two digits, the year
// run the rest (four, or two for a year typed short); the format's separators go between.
QDate parseDigits(const QString& digits) {
    if (digits.size() != 8 && digits.size() != 6) return QDate();
    const QString fmt = db::locale::shortDateFormat();
    QString text;
    int next = 0;
    for (int i = 0; i < fmt.size();) {
        const QChar c = fmt[i];
        int j = i + 1;
        while (j < fmt.size() && fmt[j] == c) ++j;
        if (c == 'd' || c == 'M' || c == 'y') {
            const int take = c == 'y' ? digits.size() - 4 : 2;
            if (next + take > digits.size()) return QDate();
            text += digits.mid(next, take);
            next += take;
        } else if (!c.isLetter()) {
            text += fmt.mid(i, j - i);
        }
        i = j;
    }
    if (next != digits.size()) return QDate();
    return db::locale::parseDate(text);
}

}  // namespace

DateEdit::DateEdit(QWidget* parent) : QLineEdit(parent) {
    setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("[0-9%1]{0,10}").arg(dateCharacters())), this));
    QAction* pick = addAction(style()->standardIcon(QStyle::SP_ArrowDown), TrailingPosition);
    pick->setToolTip(QStringLiteral("Calendar"));
    connect(pick, &QAction::triggered, this, &DateEdit::showCalendar);
    connect(this, &QLineEdit::editingFinished, this, &DateEdit::typedDateDone);
}

QDate DateEdit::parse(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return QDate();
    bool digitsOnly = true;
    for (const QChar c : t) digitsOnly = digitsOnly && c.isDigit();
    return digitsOnly ? parseDigits(t) : db::locale::parseDate(t);
}

QDate DateEdit::date() const {
    const QDate d = parse(text());
    if (!d.isValid()) {
        const QString what = caption_.isEmpty() ? objectName() : caption_;
        throw std::runtime_error(
            QStringLiteral("%1: '%2' is not a valid date").arg(what, text()).toStdString());
    }
    return d;
}

void DateEdit::setDate(const QDate& d) {
    setText(db::locale::formatDate(d));
    if (d != shown_) {
        shown_ = d;
        emit dateChanged(d);
    }
}

void DateEdit::typedDateDone() {
    // A whole date is shown in the short format; anything else stays as the operator typed it.
    const bool typed = isModified();
    const QDate d = parse(text());
    if (!d.isValid()) return;
    setDate(d);  // clears the modified flag: leaving the box again is no new entry
    if (typed) emit dateTyped(d);
}

void DateEdit::mousePressEvent(QMouseEvent* event) {
    QLineEdit::mousePressEvent(event);
    // The first click into the box selects the date, so what is typed next replaces it; a
    // further click places the cursor as usual.
    if (!pressedSinceFocus_) {
        pressedSinceFocus_ = true;
        selectAll();
    }
}

void DateEdit::focusOutEvent(QFocusEvent* event) {
    pressedSinceFocus_ = false;
    QLineEdit::focusOutEvent(event);
}

void DateEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4 ||
        (event->key() == Qt::Key_Down && event->modifiers().testFlag(Qt::AltModifier))) {
        showCalendar();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void DateEdit::showCalendar() {
    if (!calendar_) {
        calendar_ = new QCalendarWidget(this);
        calendar_->setWindowFlags(Qt::Popup);
        calendar_->installEventFilter(this);
        connect(calendar_, &QCalendarWidget::clicked, this, [this](const QDate& d) {
            // The date first: whoever hears the calendar close reads the picked day.
            setDate(d);
            calendar_->hide();
            setFocus();
        });
        connect(calendar_, &QCalendarWidget::activated, calendar_, &QCalendarWidget::clicked);
    }
    const QDate d = parse(text());
    calendar_->setSelectedDate(d.isValid() ? d : QDate::currentDate());
    calendar_->move(mapToGlobal(QPoint(0, height())));
    calendar_->show();
}

bool DateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == calendar_ && event->type() == QEvent::Hide) emit calendarClosed();
    return QLineEdit::eventFilter(watched, event);
}

QSize DateEdit::fitDate(QSize size) const {
    size.setWidth(style::lineEditWidthFor(this, widestDateText(fontMetrics())));
    return size;
}

QSize DateEdit::sizeHint() const { return fitDate(QLineEdit::sizeHint()); }

QSize DateEdit::minimumSizeHint() const { return fitDate(QLineEdit::minimumSizeHint()); }

DateEdit* dateField(QWidget* parent, const char* name, const char* caption) {
    auto* e = named(new DateEdit(parent), name);
    e->setCaption(QString::fromUtf8(caption));
    return e;
}

}  // namespace ui
