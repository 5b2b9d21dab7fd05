#include "orders/GridEditUndo.h"

void GridEditUndo::setModelData(QWidget* editor, QAbstractItemModel* model,
                                const QModelIndex& index) const {
    const bool browsing = ds_ && ds_->state() == db::Dataset::State::Browse;
    // The grid link writes and posts the value; a refusal has already been shown.
    QStyledItemDelegate::setModelData(editor, model, index);
    if (browsing && ds_->editing()) ds_->cancel();
}
