#pragma once
// The order window and the document-line windows have no navigator to cancel an edit with: an
// edit typed into one of their grids that the dataset refuses to post goes back to the stored
// row at once. Left pending it would be posted, and refused, again by every later move, search
// or filter, and the list could no longer be used.

#include <QPointer>
#include <QStyledItemDelegate>

#include "platform/db/Dataset.h"

class GridEditUndo : public QStyledItemDelegate {
    Q_OBJECT
  public:
    GridEditUndo(db::Dataset* dataset, QObject* parent)
        : QStyledItemDelegate(parent), ds_(dataset) {}

    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

  private:
    QPointer<db::Dataset> ds_;
};
