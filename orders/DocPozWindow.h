#pragma once
// What the three document-line windows share: a stay-on-top window with a title strip and a grid
// of document lines that follows the current order while the window is shown. Each window opens
// its queries when shown and closes them when closed, so a hidden window costs no database work.

#include <QList>
#include <QStringList>

#include "platform/db/Query.h"
#include "platform/ui/Form.h"

class QLabel;
class QTableView;

namespace ui {
class GridLink;
}

class DocPozWindow : public ui::Form {
    Q_OBJECT
  public:
    QWidget* Layout1;
    QLabel* Label3;
    QWidget* Layout2;
    QTableView* StringGrid1;
    // Made when the window is first shown, once the order data module exists.
    ui::GridLink* LinkGridToDataSourceBindSourceDB1 = nullptr;

  protected:
    // editableFields: the grid columns that accept edits; the others are read-only.
    DocPozWindow(const QString& name, const QString& title, int titleHeight,
                 const QStringList& editableFields, QWidget* parent);

    // The lines query shown in the grid.
    virtual db::Query* lines() const = 0;
    // Binds the grid (and any other control) to the data module once it exists.
    virtual void bind();

    // Refreshes an open query, opens a closed one.
    static void refreshOrOpen(db::Query& q);
    // The same for each query, every one tried even when another fails; the errors go on to the
    // error box together, each once.
    static void refreshOrOpen(const QList<db::Query*>& queries);
    // Closes q; an edit still pending is posted first, and when it cannot be posted the error
    // goes on to the error box after the query was closed all the same.
    static void postAndClose(QList<db::Query*> queries);

  private:
    QStringList editable_;
};
