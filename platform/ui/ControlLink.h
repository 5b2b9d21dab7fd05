#pragma once
// The control link: a line edit bound to a field of a dataset's current row. The edit shows the
// field; what the operator typed is written into the field when the editing of the box is
// finished (Enter, the box is left, or a command such as the navigator's Post ends it), not at
// every keystroke. The first keystroke that changes the text puts the dataset into edit mode (a
// new row when it has none), so a navigator offers Post and Cancel at once; nothing is posted.

#include <QObject>
#include <QPointer>
#include <QString>

#include "platform/db/Dataset.h"

class QLineEdit;

namespace ui {

class ControlLink : public QObject {
    Q_OBJECT
  public:
    ControlLink(QLineEdit* edit, db::Dataset* dataset, const QString& field,
                QObject* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    db::Dataset* dataset() const { return ds_; }
    const QString& field() const { return field_; }

    // Shows the field's value of the current row again (empty with no row).
    void refresh();
    // Writes the edit's text into the field now, when it differs from the field's text. False
    // when the field refused it (the message was shown).
    bool write();

  private:
    QString fieldText() const;
    void typed();

    QLineEdit* edit_;
    QPointer<db::Dataset> ds_;
    QString field_;
    bool writing_ = false;
};

}  // namespace ui
