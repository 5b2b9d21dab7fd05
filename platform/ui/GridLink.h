#pragma once
// The grid link: shows a dataset in a QTableView through a table model that serves rows on
// demand (no per-cell widgets), so large lists stay smooth. The view's selected row is the
// dataset's current row and back. Cells of editable columns are edited in place: the first
// keystroke that changes a browsed row's cell puts the row into edit mode (so a navigator offers
// Post and Cancel at once), and the cell's text is posted when the editor closes on it; an edit
// of a row already being edited or inserted stays in its edit buffer until the row is posted
// (navigator, or moving to another row). Escape in the editor drops the edit it started.
// A click on a cell makes it current, check boxes included.

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include "platform/db/Dataset.h"

class QTableView;

namespace ui {

struct ColumnSpec {
    QString field;
    QString header;  // empty: the field's name
    // The width the window's design gives the column, in the design's units: a date column of 65
    // holds a whole date. Shown scaled to the font in use and never narrower than its caption
    // or, for dates, a whole date (see GridLink::columnWidth).
    int width = 64;
    bool readOnly = false;
    bool checkBox = false;  // a Boolean field shown and toggled as a check box
};

// The table model under the link; rows come from the dataset when the view asks for them.
class GridModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit GridModel(QObject* parent = nullptr);

    void setSource(db::Dataset* dataset, const QList<ColumnSpec>& columns);
    db::Dataset* dataset() const { return ds_; }
    const QList<ColumnSpec>& columns() const { return cols_; }
    // The columns shown: the given ones, or one for every field when none were given.
    const QList<ColumnSpec>& shownColumns() const { return shown_; }

    // While not live the model shows no rows.
    void setLive(bool live);
    bool live() const { return live_; }
    void setReadOnly(bool on) { readOnly_ = on; }
    bool readOnly() const { return readOnly_; }
    void setCancelRefusedEdits(bool on) { cancelRefused_ = on; }
    bool cancelRefusedEdits() const { return cancelRefused_; }

    // The dataset's rows changed as a whole (opened, refreshed, filtered, ...).
    void reload();
    void rowValuesChanged(int row);
    bool isEditable(const QModelIndex& index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // A cell editor's text was first changed by the operator: a browsed row goes into edit mode.
    void beginCellEdit(int row);
    // A cell editor closed; an edit it started but never handed over is dropped.
    void cellEditorClosed();
    // Whether the last setData was refused (its message shown).
    bool lastWriteRefused() const { return lastWriteRefused_; }

  private:
    void resolveFields();
    QVariant cellValue(int row, int column) const;

    QPointer<db::Dataset> ds_;
    QList<ColumnSpec> cols_;
    QList<ColumnSpec> shown_;  // the given columns, or every field when none were given
    QList<int> fieldIdx_;      // dataset field of each shown column (-1: no such field)
    int rows_ = 0;
    bool live_ = false;
    bool readOnly_ = false;
    bool cancelRefused_ = false;
    bool cellStartedEdit_ = false;  // the row's edit mode came from a cell editor's keystroke
    bool quiet_ = false;            // no row repaint: it would put the old text into the editor
    bool lastWriteRefused_ = false;
};

class CellDelegate;

class GridLink : public QObject {
    Q_OBJECT
  public:
    // Sets up view (row selection, alternating rows, resizable and movable columns) and shows
    // dataset through the given columns (every field when columns is empty). Active at once.
    GridLink(QTableView* view, db::Dataset* dataset, const QList<ColumnSpec>& columns,
             QObject* parent = nullptr);

    db::Dataset* dataset() const { return model_->dataset(); }
    QTableView* view() const { return view_; }
    GridModel* model() const { return model_; }

    // Off: the grid is emptied and no longer follows the dataset. On: the grid is filled again
    // from the rows the dataset's filter lets through, the columns laid out as defined (a width
    // the operator set by hand is kept), and the dataset's current row selected; the current row
    // does not move.
    void setActive(bool on);
    bool active() const { return active_; }
    // The grid rebuild: off and on again.
    void rebuild();

    // A read-only grid accepts no edits in any column, and Tab leaves it instead of walking its
    // cells (which would move the current row under the operator).
    void setReadOnly(bool on);
    bool readOnly() const { return model_->readOnly(); }

    // What happens when the dataset refuses to post a cell typed into a browsed row: by default
    // the row stays in edit mode with the typed value, for the operator to correct, post or
    // cancel (Escape in the grid, or a navigator). On: the row goes back to its stored values at
    // once, for grids without any other way to cancel.
    void setCancelRefusedEdits(bool on) { model_->setCancelRefusedEdits(on); }
    bool cancelRefusedEdits() const { return model_->cancelRefusedEdits(); }

    // How many pixels one unit of a designed width takes at view's font: the designs give a date
    // column 65, so 65 units hold a whole short date (never less than one pixel a unit).
    static double designScale(const QWidget* view);
    // The width column is shown with when the operator has not set one: its designed width
    // scaled, widened to show its whole caption (bold, as the current column's is drawn) and, in a
    // date column, a whole date.
    int columnWidth(int column) const;
    // The width the view needs to show every column whole, as laid out, with a vertical scroll
    // bar beside them.
    int widthForAllColumns() const;

    // The open cell editor's text into the row (posted when the row was browsed), and the editor
    // closed. False when the row refused it: its message was shown and the editor stays open.
    bool commitEditor();
    // The open cell editor closed without writing; an edit it started is dropped.
    void discardEditor();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void onRowsReset();
    void showCurrent();
    void onViewRowChanged(int row);
    void applyColumnLayout();

    QTableView* view_;
    GridModel* model_;
    CellDelegate* delegate_;
    bool active_ = false;
    bool syncing_ = false;
    bool layingOut_ = false;          // our own changes of the columns, not the operator's
    QHash<int, int> operatorWidths_;  // by column: widths set by hand (drag, double-click)
};

}  // namespace ui
