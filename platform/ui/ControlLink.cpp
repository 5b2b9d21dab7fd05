/*
 * Keeps a line edit and one field of a dataset's current row in step. The dataset's reset,
 * current-row, state and row signals call refresh, which shows the field as cellText formats it.
 * The edit's first keystroke calls typed, which puts the dataset into edit mode. editingFinished
 * calls write, which parses the text and stores it. The writing_ flag is shared by all three
 * paths: it keeps refresh from overwriting the edit's text while the link's own dataset calls are
 * running.
 */
#include "platform/ui/ControlLink.h"

#include <QLineEdit>
#include <QScopedValueRollback>

#include "platform/ui/CellText.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/OpenEdits.h"

namespace ui {

ControlLink::ControlLink(QLineEdit* edit, db::Dataset* dataset, const QString& field,
                         QObject* parent)
    : QObject(parent ? parent : edit), edit_(edit), ds_(dataset), field_(field) {
    connect(edit_, &QLineEdit::editingFinished, this, &ControlLink::write);
    connect(edit_, &QLineEdit::textEdited, this, &ControlLink::typed);
    if (dataset) {
        connect(dataset, &db::Dataset::rowsReset, this, &ControlLink::refresh);
        connect(dataset, &db::Dataset::currentChanged, this, &ControlLink::refresh);
        connect(dataset, &db::Dataset::stateChanged, this, &ControlLink::refresh);
        connect(dataset, &db::Dataset::rowChanged, this, [this](int row) {
            // Changes to other rows do not touch what the edit shows.
            if (ds_ && row == ds_->currentRow()) refresh();
        });
        registerOpenEdit(
            dataset, this, [this] { return write(); }, [this] { refresh(); });
    }
    refresh();
}

QString ControlLink::fieldText() const {
    if (!ds_ || !ds_->isOpen()) return QString();
    const bool editing =
        ds_->state() == db::Dataset::State::Edit || ds_->state() == db::Dataset::State::Insert;
    // Browsing an empty dataset shows nothing, but a row being inserted into an empty dataset
    // shows its field.
    if (!editing && ds_->isEmpty()) return QString();
    const int f = ds_->fieldIndex(field_);
    // An unknown field name shows as empty here; write looks it up with fieldIndexOrThrow, so the
    // error shows when the text is written.
    if (f < 0) return QString();
    return cellText(ds_->value(field_), ds_->fieldDefs()[f].type);
}

void ControlLink::refresh() {
    if (writing_) return;
    const QString text = fieldText();
    if (edit_->text() != text) edit_->setText(text);
}

void ControlLink::typed() {
    // Only a keystroke made while browsing calls edit(); once the dataset is editing, later
    // keystrokes return here.
    if (writing_ || !ds_ || !ds_->isOpen() || ds_->editing() || ds_->readOnly) return;
    // The text stays as typed: the edit mode's repaint must not put the field's value back.
    QScopedValueRollback<bool> busy(writing_, true);
    guard([this] { ds_->edit(); });
}

bool ControlLink::write() {
    if (writing_ || !ds_ || !ds_->isOpen()) return true;
    const QString text = edit_->text();
    // Compares against the field's formatted text, so leaving the box unchanged starts no edit and
    // writes nothing.
    if (text == fieldText()) return true;
    bool ok = false;
    {
        QScopedValueRollback<bool> busy(writing_, true);
        ok = guard([&] {
            const int f = ds_->fieldIndexOrThrow(field_);
            const QVariant v = parseCellText(text, ds_->fieldDefs()[f].type);
            ds_->edit();  // a new row when there is none
            ds_->setValue(field_, v);
        });
    }
    // Shows what the field holds now: the value as written, or the old one when it failed.
    refresh();
    return ok;
}

}  // namespace ui
