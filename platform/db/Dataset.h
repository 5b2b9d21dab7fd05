#pragma once
// A dataset: declared fields, rows held in memory, a cursor over the rows that the client-side
// filter lets through, and editing of the current row. Query (SQL) and MemTable (in memory)
// derive from it; grids and edits bind to it through its notifications.

#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "platform/db/Error.h"
#include "platform/db/Filter.h"
#include "platform/db/RowStore.h"
#include "platform/db/Types.h"

namespace db {

class Dataset : public QObject {
    Q_OBJECT
  public:
    enum class State { Inactive, Browse, Edit, Insert };

    explicit Dataset(const QString& name = QString(), QObject* parent = nullptr);
    ~Dataset() override;

    QString name() const { return objectName(); }

    // Declared fields. A dataset with declared fields exposes exactly those, in that order.
    void setFieldDefs(const FieldDefs& defs);
    const FieldDefs& fieldDefs() const { return defs_; }
    int fieldCount() const { return static_cast<int>(defs_.size()); }
    int fieldIndex(const QString& name) const;  // -1 when missing; case-insensitive
    int fieldIndexOrThrow(const QString& name) const;
    const FieldDef& fieldDef(const QString& name) const;

    // Life cycle.
    void open();
    void close();
    // Fetches again; filter, filter flag and case option stay. The old rows are let go first: a
    // failed refresh leaves the dataset open and empty.
    void refresh();
    bool isOpen() const { return state_ != State::Inactive; }
    State state() const { return state_; }

    // Cursor over the visible rows (those the filter lets through).
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    int currentRow() const { return cur_; }  // -1 when empty
    void setCurrentRow(int row);
    void first();
    void next();  // past the last row: eof() true, current stays on the last
    void prior();
    void last();
    bool eof() const;
    bool bof() const;

    // Field reads of the current row (the edit buffer while editing).
    QVariant value(const QString& field) const;
    bool isNull(const QString& field) const;
    QString asString(const QString& field) const;  // "" for null
    QDate asDate(const QString& field) const;
    QDateTime asDateTime(const QString& field) const;
    double asFloat(const QString& field) const;
    qint64 asInteger(const QString& field) const;
    bool asBoolean(const QString& field) const;
    // The current row's value at its stored precision (see Column::exactValue): what a query
    // binds to find that row again on the server.
    QVariant exactValue(const QString& field) const;

    // Reads at any visible row without moving the cursor (grids).
    QVariant valueAt(int row, int field) const;
    // Fast read access for exporters: the stored rows and the stored row behind a visible row.
    // Does not see a pending edit.
    const RowStore& rows() const { return store_; }
    int storedRow(int row) const { return visible_[row]; }
    bool editing() const { return state_ == State::Edit || state_ == State::Insert; }

    // First visible row whose field equals value exactly (case-sensitive); moves there.
    bool locate(const QString& field, const QVariant& value);

    // Datasets that follow this one's current row (a detail query registers itself). After every
    // move or change of the rows each of them follows, even when another fails; their errors
    // then leave the operation that moved this one, together, once each.
    void addDetail(Dataset* detail);
    void removeDetail(Dataset* detail);

    // Client-side filter.
    void setFilter(const QString& expression);  // compiled now; throws on a malformed expression
    const QString& filter() const { return filterText_; }
    void setFiltered(bool on);
    bool filtered() const { return filtered_; }
    void setFilterCaseInsensitive(bool on);
    bool filterCaseInsensitive() const { return caseInsensitive_; }
    // Runs for each row that the filter examines, before the expression (may change options).
    std::function<bool(Dataset&)> onFilterRecord;

    // Editing.
    void edit();
    void append();
    void insert();
    void post();
    void cancel();
    void remove();  // delete the current row
    void setValue(const QString& field, const QVariant& v);
    void setValueAt(int row, int field, const QVariant& v);  // grid editing: moves, edits, sets
    bool readOnly = false;
    bool emptyStringAsNull = false;
    std::function<void(Dataset&)> onNewRecord;  // defaults of an appended or inserted row

  signals:
    void rowsReset();          // opened, closed, refreshed, filtered, rows added or removed
    void currentChanged();     // the cursor moved to another row (or the row set changed)
    void rowChanged(int row);  // values of a visible row changed
    void stateChanged();

  protected:
    // Fills store (reset with the declared fields) from the source. Query runs its SQL here.
    virtual void fetch(RowStore& store) = 0;
    // Writes a posted row; values are the edit buffer. Return the values to keep (read-back).
    virtual std::vector<QVariant> writeInsert(const std::vector<QVariant>& values);
    virtual std::vector<QVariant> writeUpdate(const std::vector<QVariant>& oldValues,
                                              const std::vector<QVariant>& values,
                                              const std::vector<bool>& changed);
    virtual void writeDelete(const std::vector<QVariant>& oldValues);
    // A detail: called after its master moved or changed its rows; throws db::Error when it
    // could not follow.
    virtual void followMaster() {}
    // Any dataset shows no rows after a failed refresh. A failed open of a detail leaves it
    // open and empty (never showing its previous master row's rows), so the next move of the
    // master fetches it again; any other dataset stays closed.
    virtual bool isDetail() const { return false; }

    RowStore& store() { return store_; }
    const RowStore& store() const { return store_; }
    // For fetchers that learn the fields from their source (no declared list).
    void setFieldDefsFromSource(const FieldDefs& defs) { defs_ = defs; }
    bool hasDeclaredFields() const { return declared_; }
    // Stored rows of the whole table in dataset order, filtered out or not.
    const std::vector<int>& tableOrder() const { return order_; }
    void checkOpen() const;

  private:
    void currentMoved();  // currentChanged, then the details follow
    void showNoRows();    // after a detail's failed fetch
    void rebuildVisible();
    void refilter();
    void setCurrentInternal(int row, bool notify);
    std::vector<QVariant> rowValues(int phys) const;
    std::vector<QVariant> exactRowValues(int phys) const;
    int physOf(int row) const { return visible_[row]; }
    void checkBrowse();  // posts a pending edit before moving or refreshing

    FieldDefs defs_;
    bool declared_ = false;
    RowStore store_;
    std::vector<int> order_;    // physical rows in dataset order
    std::vector<int> visible_;  // physical rows that pass the filter, in order
    int cur_ = -1;
    bool eof_ = false, bof_ = false;
    State state_ = State::Inactive;

    QString filterText_;
    std::shared_ptr<const FilterExpr> filterExpr_;
    bool filtered_ = false;
    bool caseInsensitive_ = false;
    bool filtering_ = false;

    std::vector<QPointer<Dataset>> details_;

    std::vector<QVariant> buf_;  // edit buffer of the current row
    std::vector<bool> changed_;
};

}  // namespace db
