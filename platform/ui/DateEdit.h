#pragma once
// The date field of every window: a text box that takes a date as the operator types it, whole
// ("01.06.2024", "1.6.2024") or as bare digits ("01062024", "010624"), with a calendar to pick
// from. A click into the box selects its text, so typing replaces it. A date typed only in part
// stays as typed, never silently swapped for the last valid one; a command that reads the field
// then refuses with a message naming it.

#include <QDate>
#include <QLineEdit>

class QCalendarWidget;

namespace ui {

class DateEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit DateEdit(QWidget* parent = nullptr);

    // The name of the field in messages (the caption the operator reads next to it).
    void setCaption(const QString& caption) { caption_ = caption; }
    const QString& caption() const { return caption_; }

    // The date in the box. Throws std::runtime_error naming the field when the text is not a
    // whole date.
    QDate date() const;
    // Whether the text is a whole date.
    bool hasDate() const { return parse(text()).isValid(); }
    // Shows d in the short date format.
    void setDate(const QDate& d);

    // Typed text as a date: the short date format (one or two digits for day and month), the
    // same with the separators left out (the day and month then with two digits each, the year
    // with four or two), or ISO. An invalid date when the text is none of these.
    static QDate parse(const QString& text);

    // Wide enough for any date in the short format, and never narrower.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Opens the calendar under the box (also Alt+Down or F4).
    void showCalendar();
    // The calendar popup; none until it was first opened.
    QCalendarWidget* calendarWidget() const { return calendar_; }

  signals:
    // A new date was set, picked or typed whole (when the operator leaves the box).
    void dateChanged(const QDate& date);
    // The operator typed a whole date and confirmed it (Enter, or leaving the box), changed or
    // not; half-typed text gives no signal.
    void dateTyped(const QDate& date);
    // The calendar popup closed, on a picked date or dismissed.
    void calendarClosed();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void typedDateDone();
    QSize fitDate(QSize size) const;

    QString caption_;
    QDate shown_;
    bool pressedSinceFocus_ = false;
    QCalendarWidget* calendar_ = nullptr;
};

// A date field named name, whose messages call it caption.
DateEdit* dateField(QWidget* parent, const char* name, const char* caption);

}  // namespace ui
