#pragma once
// The control link: a line edit bound to a field of a dataset's current row. The edit shows the
// field; what the operator typed is written into the field when the editing of the box is
// finished (Enter, or the box is left), not at every keystroke. Writing puts the dataset into
// edit mode (a new row when it has none) and posts nothing.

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
    // Writes the edit's text into the field now, when it differs from the field's text.
    void write();

  private:
    QString fieldText() const;

    QLineEdit* edit_;
    QPointer<db::Dataset> ds_;
    QString field_;
    bool writing_ = false;
};

}  // namespace ui
