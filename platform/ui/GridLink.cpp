#include "platform/ui/GridLink.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>

#include "platform/ui/CellText.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/OpenEdits.h"

namespace ui {

// The view's delegate: knows the open cell editor, tells the model when the operator first
// changes its text, and makes a clicked check box's cell current (the view does not: the press
// on the box is taken by the delegate before the view moves its current cell).
class CellDelegate : public QStyledItemDelegate {
  public:
    CellDelegate(QTableView* view, GridModel* model)
        : QStyledItemDelegate(view), view_(view), model_(model) {}

    QWidget* openEditor() const { return editor_; }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor_ = editor;
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            const int row = index.row();
            QPointer<GridModel> model = model_;
            // textEdited: the operator's typing only, not the text the view puts in.
            QObject::connect(line, &QLineEdit::textEdited, line, [model, row] {
                if (model) model->beginCellEdit(row);
            });
        }
        return editor;
    }

    void destroyEditor(QWidget* editor, const QModelIndex& index) const override {
        if (editor_ == editor) editor_ = nullptr;
        QStyledItemDelegate::destroyEditor(editor, index);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        const bool pressed = event->type() == QEvent::MouseButtonPress ||
                             event->type() == QEvent::MouseButtonDblClick;
        const bool taken = QStyledItemDelegate::editorEvent(event, model, option, index);
        if (taken && pressed && index.isValid() && index != view_->currentIndex()) {
            // As the view does for its own press: no scrolling under the mouse, or the release
            // would land on another place and the box would not toggle.
            const bool autoScroll = view_->hasAutoScroll();
            view_->setAutoScroll(false);
            view_->selectionModel()->setCurrentIndex(
                index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
            view_->setAutoScroll(autoScroll);
        }
        return taken;
    }

  private:
    QTableView* view_;
    QPointer<GridModel> model_;
    mutable QPointer<QWidget> editor_;
};

GridModel::GridModel(QObject* parent) : QAbstractTableModel(parent) {}

void GridModel::setSource(db::Dataset* dataset, const QList<ColumnSpec>& columns) {
    beginResetModel();
    ds_ = dataset;
    cols_ = columns;
    resolveFields();
    endResetModel();
}

void GridModel::resolveFields() {
    shown_ = cols_;
    if (shown_.isEmpty() && ds_) {
        for (const db::FieldDef& f : ds_->fieldDefs()) {
            ColumnSpec c;
            c.field = f.name;
            shown_.append(c);
        }
    }
    fieldIdx_.clear();
    for (const ColumnSpec& c : shown_) fieldIdx_.append(ds_ ? ds_->fieldIndex(c.field) : -1);
    rows_ = (live_ && ds_ && ds_->isOpen()) ? ds_->recordCount() : 0;
}

void GridModel::setLive(bool live) {
    beginResetModel();
    live_ = live;
    resolveFields();
    endResetModel();
}

void GridModel::reload() {
    beginResetModel();
    resolveFields();
    endResetModel();
}

void GridModel::rowValuesChanged(int row) {
    if (quiet_) return;
    if (row < 0 || row >= rows_ || shown_.isEmpty()) return;
    emit dataChanged(index(row, 0), index(row, int(shown_.size()) - 1));
}

int GridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int GridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shown_.size());
}

QVariant GridModel::cellValue(int row, int column) const {
    const int f = fieldIdx_[column];
    if (f < 0 || !ds_) return QVariant();
    return ds_->valueAt(row, f);  // the edit buffer for the row being edited
}

QVariant GridModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_ || index.column() >= shown_.size())
        return QVariant();
    const ColumnSpec& c = shown_[index.column()];
    const int f = fieldIdx_[index.column()];
    if (f < 0 || !ds_) return QVariant();  // the dataset may go first when the program ends
    const db::FieldType type = ds_->fieldDefs()[f].type;
    switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (c.checkBox) return QVariant();
            return cellText(cellValue(index.row(), index.column()), type);
        case Qt::CheckStateRole:
            if (!c.checkBox) return QVariant();
            return cellValue(index.row(), index.column()).toBool() ? Qt::Checked : Qt::Unchecked;
        default:
            return QVariant();
    }
}

QVariant GridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole) return QVariant();
    if (orientation == Qt::Vertical) return section + 1;
    if (section < 0 || section >= shown_.size()) return QVariant();
    const ColumnSpec& c = shown_[section];
    return c.header.isEmpty() ? c.field : c.header;
}

bool GridModel::isEditable(const QModelIndex& index) const {
    if (!index.isValid() || readOnly_ || !ds_ || ds_->readOnly) return false;
    const int f = fieldIdx_.value(index.column(), -1);
    if (f < 0) return false;
    return !shown_[index.column()].readOnly && !ds_->fieldDefs()[f].readOnly;
}

Qt::ItemFlags GridModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags fl = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (isEditable(index))
        fl |= shown_[index.column()].checkBox ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return fl;
}

bool GridModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    lastWriteRefused_ = false;
    if (!isEditable(index) || index.row() >= rows_) return false;
    const ColumnSpec c = shown_.at(index.column());
    if (c.checkBox ? role != Qt::CheckStateRole : role != Qt::EditRole) return false;
    const int row = index.row();
    const int f = fieldIdx_[index.column()];
    // A browsed row is posted at once, also when the cell's first keystroke put it in edit mode.
    const bool browsing = ds_->state() == db::Dataset::State::Browse || cellStartedEdit_;
    const bool startedByCell = cellStartedEdit_;
    cellStartedEdit_ = false;
    bool written = false;
    const bool ok = guard([&] {
        const db::FieldType type = ds_->fieldDefs()[f].type;
        const QVariant v = c.checkBox ? QVariant(value.toInt() == Qt::Checked)
                                      : parseCellText(value.toString(), type);
        const QVariant old = cellValue(row, index.column());
        if (old.isNull() == v.isNull() &&
            (v.isNull() || cellText(old, type) == cellText(v, type))) {
            // Nothing changed: no edit, nothing written.
            if (startedByCell && ds_->state() == db::Dataset::State::Edit) ds_->cancel();
            return;
        }
        written = true;
        ds_->setValueAt(row, f, v);
        if (browsing) ds_->post();
    });
    lastWriteRefused_ = !ok;
    // Text that is no value of the field leaves the row as it was before the keystroke.
    const bool dropEdit = !ok && browsing && ds_ && ds_->editing() && (cancelRefused_ || !written);
    if (dropEdit) {
        // Nothing was written: the row's cells stay as shown, and an editor kept open keeps the
        // refused text for the operator to correct.
        QScopedValueRollback<bool> quiet(quiet_, !written);
        guard([this] { ds_->cancel(); });
    }
    return ok;
}

void GridModel::beginCellEdit(int row) {
    if (!ds_ || !ds_->isOpen() || ds_->state() != db::Dataset::State::Browse) return;
    if (row < 0 || row >= rows_) return;
    QScopedValueRollback<bool> quiet(quiet_, true);
    guard([&] {
        if (ds_->currentRow() != row) ds_->setCurrentRow(row);
        ds_->edit();
        cellStartedEdit_ = ds_->state() == db::Dataset::State::Edit;
    });
}

void GridModel::cellEditorClosed() {
    if (!cellStartedEdit_) return;
    cellStartedEdit_ = false;
    if (ds_ && ds_->state() == db::Dataset::State::Edit) guard([this] { ds_->cancel(); });
}

GridLink::GridLink(QTableView* view, db::Dataset* dataset, const QList<ColumnSpec>& columns,
                   QObject* parent)
    : QObject(parent ? parent : view),
      view_(view),
      model_(new GridModel(this)),
      delegate_(new CellDelegate(view, model_)) {
    model_->setSource(dataset, columns);
    view_->setModel(model_);
    view_->setItemDelegate(delegate_);
    connect(delegate_, &QAbstractItemDelegate::closeEditor, model_, &GridModel::cellEditorClosed);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setAlternatingRowColors(true);
    view_->setShowGrid(true);
    view_->setTabKeyNavigation(true);
    view_->setSortingEnabled(false);
    // No editing on a click into the current cell: the view would wait a double-click's time
    // before opening the editor, and keys typed meanwhile would search the rows instead (and
    // could move the row being typed into). Typing, F2 or a double click open the editor.
    view_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    view_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QHeaderView* h = view_->horizontalHeader();
    h->setSectionsMovable(true);
    h->setSectionResizeMode(QHeaderView::Interactive);
    h->setSectionsClickable(true);
    h->setStretchLastSection(false);
    QHeaderView* v = view_->verticalHeader();
    v->setVisible(false);
    v->setSectionResizeMode(QHeaderView::Fixed);  // uniform rows: cheap on large lists
    // One line per row, as a data grid shows it: a value wider than its column is elided.
    view_->setWordWrap(false);
    v->setDefaultSectionSize(view_->fontMetrics().height() + 8);

    connect(h, &QHeaderView::sectionResized, this, [this](int logical, int, int size) {
        if (!layingOut_ && active_) operatorWidths_[logical] = size;
    });
    view_->installEventFilter(this);
    connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                if (current.isValid()) onViewRowChanged(current.row());
            });
    if (dataset) {
        connect(dataset, &db::Dataset::rowsReset, this, &GridLink::onRowsReset);
        connect(dataset, &db::Dataset::currentChanged, this, &GridLink::showCurrent);
        connect(dataset, &db::Dataset::stateChanged, this, [this] {
            if (!active_ || !this->dataset()) return;
            model_->rowValuesChanged(this->dataset()->currentRow());
        });
        registerOpenEdit(
            dataset, this, [this] { return commitEditor(); }, [this] { discardEditor(); });
        connect(dataset, &db::Dataset::rowChanged, this, [this](int row) {
            if (active_) model_->rowValuesChanged(row);
        });
    }
    setActive(true);
}

bool GridLink::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_ || event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // Escape in the grid drops the row's pending edit, as in any data grid. While a cell is
    // being edited its editor takes the key first and only closes itself.
    if (key->key() == Qt::Key_Escape && dataset() && dataset()->editing() && !readOnly()) {
        guard([this] { dataset()->cancel(); });
        return true;
    }
    // A character typed into a cell that takes no edit goes nowhere: the view would otherwise
    // search for a row starting with it and move the current row under the operator.
    const QString text = key->text();
    const bool typed =
        !text.isEmpty() && text.front().isPrint() &&
        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (typed) {
        const Qt::ItemFlags fl = model_->flags(view_->currentIndex());
        if (!(fl & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable))) return true;
    }
    return QObject::eventFilter(watched, event);
}

void GridLink::setActive(bool on) {
    if (on == active_) return;
    QScopedValueRollback<bool> sync(syncing_, true);
    QScopedValueRollback<bool> layout(layingOut_, true);
    active_ = on;
    model_->setLive(on);
    if (on) {
        applyColumnLayout();
        syncing_ = false;
        showCurrent();
    }
}

void GridLink::setReadOnly(bool on) {
    model_->setReadOnly(on);
    view_->setTabKeyNavigation(!on);
}

bool GridLink::commitEditor() {
    QWidget* editor = delegate_->openEditor();
    if (!editor) return true;
    // What the view does with an editor left by Enter: its text into the model, then closed.
    emit delegate_->commitData(editor);
    if (model_->lastWriteRefused()) return false;
    if (delegate_->openEditor() == editor)
        emit delegate_->closeEditor(editor, QAbstractItemDelegate::NoHint);
    return true;
}

void GridLink::discardEditor() {
    if (QWidget* editor = delegate_->openEditor())
        emit delegate_->closeEditor(editor, QAbstractItemDelegate::RevertModelCache);
}

void GridLink::rebuild() {
    setActive(false);
    setActive(true);
}

double GridLink::designScale(const QWidget* view) { return qMax(1.0, dateCellWidth(view) / 65.0); }

int GridLink::columnWidth(int column) const {
    const QList<ColumnSpec>& cols = model_->shownColumns();
    const int designed = column < cols.size() ? cols[column].width : ColumnSpec{}.width;
    int w = qRound(designed * designScale(view_));
    // The header draws the current column's caption bold: the column holds it so, with a margin
    // on either side.
    QHeaderView* h = view_->horizontalHeader();
    QFont bold = h->font();
    bold.setBold(true);
    const QString caption = model_->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    w = qMax(w, QFontMetrics(bold).horizontalAdvance(caption) + 8);
    w = qMax(w, h->sectionSizeHint(column));
    db::Dataset* ds = dataset();
    const int f = (ds && column < cols.size()) ? ds->fieldIndex(cols[column].field) : -1;
    if (f >= 0) {
        const db::FieldType type = ds->fieldDefs()[f].type;
        if (type == db::FieldType::Date || type == db::FieldType::DateTime)
            w = qMax(w, dateCellWidth(view_, type));
    }
    return w;
}

int GridLink::widthForAllColumns() const {
    return view_->horizontalHeader()->length() + 2 * view_->frameWidth() +
           view_->verticalScrollBar()->sizeHint().width();
}

void GridLink::applyColumnLayout() {
    QScopedValueRollback<bool> layout(layingOut_, true);
    QHeaderView* h = view_->horizontalHeader();
    for (int logical = 0; logical < model_->columnCount(); ++logical) {
        const int visual = h->visualIndex(logical);
        if (visual != logical) h->moveSection(visual, logical);
    }
    for (int i = 0; i < model_->columnCount(); ++i)
        view_->setColumnWidth(i, operatorWidths_.value(i, columnWidth(i)));
}

void GridLink::onRowsReset() {
    if (!active_) return;
    // A reset of the model would give every column back its default size and place; the
    // operator's widths and order stay until the grid is rebuilt.
    QScopedValueRollback<bool> ours(layingOut_, true);
    QHeaderView* h = view_->horizontalHeader();
    const QByteArray layout = h->saveState();
    const int columnsBefore = model_->columnCount();
    {
        QScopedValueRollback<bool> sync(syncing_, true);
        model_->reload();
    }
    if (model_->columnCount() == columnsBefore && columnsBefore > 0)
        h->restoreState(layout);
    else
        applyColumnLayout();
    showCurrent();
}

void GridLink::showCurrent() {
    if (!active_ || syncing_) return;
    db::Dataset* ds = dataset();
    QItemSelectionModel* sel = view_->selectionModel();
    QScopedValueRollback<bool> sync(syncing_, true);
    const int row = (ds && ds->isOpen()) ? ds->currentRow() : -1;
    if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0) {
        sel->clear();
        return;
    }
    const QModelIndex cur = view_->currentIndex();
    const int column = cur.isValid() ? cur.column() : view_->horizontalHeader()->logicalIndex(0);
    const QModelIndex idx = model_->index(row, column < 0 ? 0 : column);
    if (cur == idx && sel->isRowSelected(row)) return;
    sel->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(idx);
}

void GridLink::onViewRowChanged(int row) {
    if (syncing_ || !active_) return;
    db::Dataset* ds = dataset();
    if (!ds || !ds->isOpen() || ds->currentRow() == row) return;
    // Moving may post a pending edit, which can fail: the grid then goes back to the row the
    // dataset stayed on, once the view has finished handling the click that moved it.
    if (!guard([&] { ds->setCurrentRow(row); }) || ds->currentRow() != row)
        QMetaObject::invokeMethod(this, &GridLink::showCurrent, Qt::QueuedConnection);
}

}  // namespace ui
