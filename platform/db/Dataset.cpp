/*
 * Implements the dataset's life cycle, cursor, client-side filter and editing over three row
 * lists. store_ holds the physical rows, order_ their indices in dataset order, and visible_ the
 * part of order_ that passes the filter; cur_ is an index into visible_. open and refresh fetch
 * into a fresh RowStore and rebuild both lists, and every move of the cursor or change of the rows
 * ends in currentMoved, which signals and then lets each detail follow, gathering their errors.
 * Edits go to buf_ with changed_ flags; post hands them to the virtual write methods and stores
 * what those return, and moving or refreshing posts a pending edit first through checkBrowse.
 */
#include "platform/db/Dataset.h"

#include <algorithm>

#include "platform/db/Locale.h"

namespace db {

Dataset::Dataset(const QString& name, QObject* parent) : QObject(parent) { setObjectName(name); }

Dataset::~Dataset() = default;

// Only a non-empty list counts as declared; with an empty one the fetcher learns the fields from
// its source.
void Dataset::setFieldDefs(const FieldDefs& defs) {
    defs_ = defs;
    declared_ = !defs.isEmpty();
}

// A linear scan: the first case-insensitive match wins, so of two names differing only in case the
// earlier one is found.
int Dataset::fieldIndex(const QString& name) const {
    for (int i = 0; i < defs_.size(); ++i)
        if (defs_[i].name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int Dataset::fieldIndexOrThrow(const QString& name) const {
    const int i = fieldIndex(name);
    if (i < 0) throw Error(QStringLiteral("%1: Field '%2' not found").arg(objectName(), name));
    return i;
}

const FieldDef& Dataset::fieldDef(const QString& name) const {
    return defs_[fieldIndexOrThrow(name)];
}

void Dataset::checkOpen() const {
    if (state_ == State::Inactive)
        throw Error(QStringLiteral("%1: Cannot perform this operation on a closed dataset")
                        .arg(objectName()));
}

// ---- life cycle -------------------------------------------------------------------------

void Dataset::open() {
    // Opening an open dataset does nothing; it does not fetch again.
    if (isOpen()) return;
    // Fetching into a local store leaves store_ untouched when the fetch throws.
    RowStore fresh;
    try {
        fetch(fresh);  // throws: the dataset stays closed
        fresh.shrinkToFit();
    } catch (const Error&) {
        // A dataset that is not a detail rethrows while still Inactive.
        if (!isDetail()) throw;
        // Open and empty: the next move of the master fetches it again.
        state_ = State::Browse;
        emit stateChanged();
        showNoRows();
        throw;
    }
    store_ = std::move(fresh);
    // A fresh fetch has order_ as the identity: visible position i starts as physical row i,
    // before the filter thins it out.
    order_.resize(store_.rowCount());
    for (int i = 0; i < store_.rowCount(); ++i) order_[i] = i;
    state_ = State::Browse;
    // A filter set while closed was compiled against the declared fields; fields learnt from
    // the source need it compiled again.
    if (!filterText_.isEmpty()) filterExpr_ = FilterExpr::compile(filterText_, defs_);
    rebuildVisible();
    cur_ = visible_.empty() ? -1 : 0;
    eof_ = bof_ = false;
    // The signals go out once the dataset is fully open; currentMoved may then throw the details'
    // errors, with this dataset staying open.
    emit stateChanged();
    emit rowsReset();
    currentMoved();
}

void Dataset::close() {
    if (!isOpen()) return;
    // A pending edit is dropped here, not posted.
    buf_.clear();
    changed_.clear();
    store_ = RowStore();
    order_.clear();
    visible_.clear();
    cur_ = -1;
    state_ = State::Inactive;
    emit stateChanged();
    emit rowsReset();
    currentMoved();
}

void Dataset::refresh() {
    checkOpen();
    // A pending edit is posted first; if that post throws, the refresh stops before any row is let
    // go.
    checkBrowse();
    // The cursor's visible index is kept, not its physical row.
    const int keep = cur_;
    // The old rows go before the new ones are read: a refresh holds one list at a time, like an
    // open, and one that fails leaves the list empty, never showing the rows of an older read
    // as the answer to the new parameters. Views see the empty list while the rows come.
    store_.reset(defs_);
    order_.clear();
    order_.shrink_to_fit();
    visible_.clear();
    visible_.shrink_to_fit();
    cur_ = -1;
    emit rowsReset();
    RowStore fresh;
    try {
        fetch(fresh);
        fresh.shrinkToFit();
    } catch (const Error&) {
        showNoRows();
        throw;
    }
    store_ = std::move(fresh);
    order_.resize(store_.rowCount());
    for (int i = 0; i < store_.rowCount(); ++i) order_[i] = i;
    rebuildVisible();
    // The cursor keeps its place in the list, as far as the new rows reach.
    cur_ = visible_.empty() ? -1 : std::clamp(keep, 0, static_cast<int>(visible_.size()) - 1);
    eof_ = bof_ = false;
    emit rowsReset();
    currentMoved();
}

void Dataset::showNoRows() {
    // The empty store keeps the declared fields, so field lookups still work on the empty dataset.
    store_.reset(defs_);
    order_.clear();
    visible_.clear();
    cur_ = -1;
    eof_ = bof_ = false;
    emit rowsReset();
    try {
        // Errors from the details are swallowed here; the caller rethrows the error that emptied
        // this dataset.
        currentMoved();
    } catch (const Error&) {
        // The details of a dataset without rows ask the server nothing; the error that emptied
        // this one is the one to report.
    }
}

// ---- details --------------------------------------------------------------------------------

void Dataset::addDetail(Dataset* detail) {
    // A null pointer, the dataset itself and a detail already listed are ignored, so each detail
    // follows once per move.
    if (!detail || detail == this) return;
    for (const QPointer<Dataset>& d : details_)
        if (d == detail) return;
    details_.emplace_back(detail);
}

void Dataset::removeDetail(Dataset* detail) {
    // Details that were destroyed (null QPointer) are pruned at the same time.
    details_.erase(
        std::remove_if(details_.begin(), details_.end(),
                       [detail](const QPointer<Dataset>& d) { return !d || d == detail; }),
        details_.end());
}

void Dataset::currentMoved() {
    emit currentChanged();
    if (details_.empty()) return;
    // Every detail is tried, whatever the others do; the operator hears of each failure once.
    const std::vector<QPointer<Dataset>> details = details_;
    ErrorList errors;
    for (const QPointer<Dataset>& d : details) {
        if (!d) continue;
        try {
            d->followMaster();
        } catch (const Error& e) {
            // Errors are collected under each detail's name and thrown together only after every
            // detail has been tried.
            errors.add(d->objectName(), e.message());
        }
    }
    errors.throwIfAny();
}

// ---- filter -------------------------------------------------------------------------------

void Dataset::rebuildVisible() {
    // With the flag off or no compiled expression every ordered row shows, and onFilterRecord is
    // not called.
    if (!filtered_ || !filterExpr_) {
        visible_ = order_;
        return;
    }
    visible_.clear();
    visible_.reserve(order_.size());
    // A filter-record handler may change the filter options while we run: they take effect
    // for the rows still to come, without starting another pass.
    filtering_ = true;
    try {
        for (int phys : order_) {
            // The handler runs before the expression; returning false hides the row without
            // testing the expression.
            if (onFilterRecord && !onFilterRecord(*this)) continue;
            if (filterExpr_->matches(store_, phys, caseInsensitive_)) visible_.push_back(phys);
        }
    } catch (...) {
        // The flag is reset even when the handler or the expression throws, so a later
        // setFilterCaseInsensitive can refilter again.
        filtering_ = false;
        throw;
    }
    filtering_ = false;
}

// Applies the filter again, keeping the current row when it still passes (else the first).
void Dataset::refilter() {
    // The physical row is remembered because visible indices change when the filter is applied
    // again.
    const int phys = cur_ >= 0 ? visible_[cur_] : -1;
    rebuildVisible();
    auto it = std::find(visible_.begin(), visible_.end(), phys);
    // If physical row 12 was at visible index 3 and now sits at index 1, the cursor goes to 1; if
    // 12 was filtered out, it goes to the first row.
    cur_ = visible_.empty() ? -1 : (it != visible_.end() ? int(it - visible_.begin()) : 0);
    emit rowsReset();
    currentMoved();
}

void Dataset::setFilter(const QString& expression) {
    std::shared_ptr<const FilterExpr> expr;
    // The expression is compiled before any state changes, so a malformed one throws with the old
    // filter still in place; a blank one gives no expression, which lets every row through.
    if (!expression.trimmed().isEmpty()) expr = FilterExpr::compile(expression, defs_);
    // A pending edit is posted only when the new filter will be applied now.
    if (isOpen() && filtered_) checkBrowse();
    filterText_ = expression;
    filterExpr_ = expr;
    if (isOpen() && filtered_) {
        refilter();
    }
}

void Dataset::setFiltered(bool on) {
    if (on == filtered_) return;
    if (isOpen()) checkBrowse();
    filtered_ = on;
    if (isOpen()) {
        refilter();
    }
}

void Dataset::setFilterCaseInsensitive(bool on) {
    if (on == caseInsensitive_) return;
    caseInsensitive_ = on;
    // While rebuildVisible runs, only the flag changes: matches() receives caseInsensitive_ for
    // each row, so the rows still to come use the new option.
    if (isOpen() && filtered_ && filterExpr_ && !filtering_) {
        checkBrowse();
        refilter();
    }
}

// ---- cursor ---------------------------------------------------------------------------------

int Dataset::recordCount() const { return isOpen() ? static_cast<int>(visible_.size()) : 0; }

void Dataset::setCurrentInternal(int row, bool notify) {
    // Moving to the row already current sends no notification.
    if (row == cur_) return;
    cur_ = row;
    if (notify) currentMoved();
}

void Dataset::setCurrentRow(int row) {
    checkOpen();
    // On an empty list this does nothing and the cursor stays -1.
    if (visible_.empty()) return;
    row = std::clamp(row, 0, static_cast<int>(visible_.size()) - 1);
    // A pending edit is posted only when the cursor actually moves; staying on the same row keeps
    // the edit.
    if (row != cur_) checkBrowse();
    eof_ = bof_ = false;
    setCurrentInternal(row, true);
}

void Dataset::first() {
    checkOpen();
    setCurrentRow(0);
    bof_ = true;
    // setCurrentRow clears both flags, so first sets them afterwards; on an empty list both end
    // true.
    eof_ = visible_.empty();
}

void Dataset::last() {
    checkOpen();
    setCurrentRow(static_cast<int>(visible_.size()) - 1);
    eof_ = true;
    bof_ = visible_.empty();
}

void Dataset::next() {
    checkOpen();
    // At the last row (or when empty, with cur_ -1) next posts a pending edit and sets eof,
    // leaving the cursor where it is.
    if (cur_ + 1 >= static_cast<int>(visible_.size())) {
        checkBrowse();
        eof_ = true;
        return;
    }
    setCurrentRow(cur_ + 1);
}

void Dataset::prior() {
    checkOpen();
    if (cur_ <= 0) {
        checkBrowse();
        bof_ = true;
        return;
    }
    setCurrentRow(cur_ - 1);
}

// A closed or empty dataset is at both ends.
bool Dataset::eof() const { return !isOpen() || visible_.empty() || eof_; }
bool Dataset::bof() const { return !isOpen() || visible_.empty() || bof_; }

// ---- reads ----------------------------------------------------------------------------------

QVariant Dataset::valueAt(int row, int field) const {
    if (!isOpen() || row < 0 || row >= static_cast<int>(visible_.size()) || field < 0 ||
        field >= fieldCount())
        return QVariant();
    // Only the current row in Edit or Insert shows the edit buffer; other rows show stored values.
    if ((state_ == State::Edit || state_ == State::Insert) && row == cur_) return buf_[field];
    return store_.col(field).value(visible_[row]);
}

QVariant Dataset::value(const QString& field) const {
    checkOpen();
    const int f = fieldIndexOrThrow(field);
    // An empty dataset gives null for any existing field, after the name has been checked.
    if (cur_ < 0) return QVariant();
    return valueAt(cur_, f);
}

bool Dataset::isNull(const QString& field) const { return value(field).isNull(); }

QString Dataset::asString(const QString& field) const {
    const QVariant v = value(field);
    if (v.isNull()) return QString();
    switch (v.typeId()) {
        case QMetaType::QDate:
            return locale::formatDate(v.toDate());
        case QMetaType::QDateTime:
            return locale::formatDateTime(v.toDateTime());
        case QMetaType::Bool:
            // Booleans read as True/False, the same words the CSV export writes.
            return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        case QMetaType::Double:
            // 15 significant digits: 0.1 + 0.2 gives "0.3" rather than its 17-digit binary form.
            return QString::number(v.toDouble(), 'g', 15);
        default:
            return v.toString();
    }
}

QDate Dataset::asDate(const QString& field) const {
    const QVariant v = value(field);
    if (v.isNull()) return QDate();
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    // Other types are parsed with the regional date format; text that does not parse gives an
    // invalid QDate.
    return locale::parseDate(v.toString());
}

QDateTime Dataset::asDateTime(const QString& field) const {
    const QVariant v = value(field);
    if (v.isNull()) return QDateTime();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime();
    if (v.typeId() == QMetaType::QDate) return v.toDate().startOfDay();
    return locale::parseDateTime(v.toString());
}

double Dataset::asFloat(const QString& field) const {
    const QVariant v = value(field);
    return v.isNull() ? 0.0 : v.toDouble();
}

qint64 Dataset::asInteger(const QString& field) const {
    const QVariant v = value(field);
    return v.isNull() ? 0 : v.toLongLong();
}

bool Dataset::asBoolean(const QString& field) const {
    const QVariant v = value(field);
    if (v.isNull()) return false;
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().toLower();
        // After lower-casing, only "true", "t" and "1" count as true; any other text is false.
        return s == "true" || s == "t" || s == "1";
    }
    return v.toBool();
}

bool Dataset::locate(const QString& field, const QVariant& value) {
    checkOpen();
    const int f = fieldIndexOrThrow(field);
    // A pending edit is posted before the search, since a hit moves the cursor.
    checkBrowse();
    const Column& col = store_.col(f);
    const bool wantNull = value.isNull();
    const bool text = isTextType(col.type());
    // Text fields are compared as UTF-8 bytes, exactly and case-sensitively.
    const QByteArray utf8 = text && !wantNull ? value.toString().toUtf8() : QByteArray();
    for (int row = 0; row < static_cast<int>(visible_.size()); ++row) {
        const int phys = visible_[row];
        bool hit;
        // A null value matches only a null search value, and a null search value matches only
        // null.
        if (col.isNull(phys))
            hit = wantNull;
        else if (wantNull)
            hit = false;
        else if (text)
            hit = col.utf8(phys) == std::string_view(utf8.constData(), utf8.size());
        else
            hit = col.value(phys) == value || col.text(phys) == value.toString();
        if (hit) {
            eof_ = bof_ = false;
            // locate goes round setCurrentRow; a hit on the current row sends no notification.
            setCurrentInternal(row, true);
            return true;
        }
    }
    return false;
}

// ---- editing --------------------------------------------------------------------------------

std::vector<QVariant> Dataset::rowValues(int phys) const {
    std::vector<QVariant> v(fieldCount());
    for (int f = 0; f < fieldCount(); ++f) v[f] = store_.col(f).value(phys);
    return v;
}

std::vector<QVariant> Dataset::exactRowValues(int phys) const {
    std::vector<QVariant> v(fieldCount());
    for (int f = 0; f < fieldCount(); ++f) v[f] = store_.col(f).exactValue(phys);
    return v;
}

QVariant Dataset::exactValue(const QString& field) const {
    checkOpen();
    const int f = fieldIndexOrThrow(field);
    if (cur_ < 0) return QVariant();
    // While editing, an inserted row or a changed field reads from the buffer; unchanged fields
    // give the stored exact value.
    if (editing() && (state_ == State::Insert || changed_[f])) return buf_[f];
    return store_.col(f).exactValue(visible_[cur_]);
}

void Dataset::checkBrowse() {
    // Posting can throw; then the move or refresh that asked for it does not happen.
    if (state_ == State::Edit || state_ == State::Insert) post();
}

void Dataset::edit() {
    checkOpen();
    if (state_ == State::Edit || state_ == State::Insert) return;
    if (readOnly)
        throw Error(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    // Editing an empty dataset appends a new row instead.
    if (visible_.empty()) {
        append();
        return;
    }
    // The buffer starts as a copy of the current row's values, and changed_ marks none of them.
    buf_ = rowValues(visible_[cur_]);
    changed_.assign(fieldCount(), false);
    state_ = State::Edit;
    emit stateChanged();
}

void Dataset::append() {
    checkOpen();
    checkBrowse();
    if (readOnly)
        throw Error(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    // The new physical row is added to the store at once; posting later fills it with the written
    // values.
    const int phys = store_.addRow();
    order_.push_back(phys);
    visible_.push_back(phys);
    cur_ = static_cast<int>(visible_.size()) - 1;
    buf_.assign(fieldCount(), QVariant());
    changed_.assign(fieldCount(), false);
    state_ = State::Insert;
    eof_ = bof_ = false;
    // The handler runs with the state already Insert, so its setValue calls fill the buffer
    // without starting an edit.
    if (onNewRecord) onNewRecord(*this);
    emit stateChanged();
    emit rowsReset();
    currentMoved();
}

void Dataset::insert() {
    checkOpen();
    checkBrowse();
    if (readOnly)
        throw Error(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    // The new row goes before the current one, or at 0 when the list is empty.
    const int at = cur_ < 0 ? 0 : cur_;
    const int phys = store_.addRow();
    // The row is placed just before the current row in the full order, even across rows the filter
    // hides: order [4,7,9], visible [4,9], cursor 1 gives order [4,7,new,9] and visible [4,new,9].
    const int orderAt =
        visible_.empty()
            ? static_cast<int>(order_.size())
            : int(std::find(order_.begin(), order_.end(), visible_[at]) - order_.begin());
    order_.insert(order_.begin() + orderAt, phys);
    visible_.insert(visible_.begin() + at, phys);
    cur_ = at;
    buf_.assign(fieldCount(), QVariant());
    changed_.assign(fieldCount(), false);
    state_ = State::Insert;
    eof_ = bof_ = false;
    if (onNewRecord) onNewRecord(*this);
    emit stateChanged();
    emit rowsReset();
    currentMoved();
}

static QVariant convertTo(const FieldDef& fd, const QVariant& v) {
    // An invalid or null value stays null whatever the field's type.
    if (!v.isValid() || v.isNull()) return QVariant();
    switch (fd.type) {
        case FieldType::String:
        case FieldType::Memo:
            return v.toString();
        case FieldType::Integer: {
            // Blank text empties a numeric field rather than failing the conversion.
            if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
                return QVariant();
            bool ok = false;
            const qint64 n = v.toLongLong(&ok);
            if (!ok)
                throw Error(QStringLiteral("'%1' is not a valid integer value").arg(v.toString()));
            return n;
        }
        case FieldType::Double: {
            if (v.typeId() == QMetaType::QString && v.toString().trimmed().isEmpty())
                return QVariant();
            bool ok = false;
            const double d = v.toDouble(&ok);
            if (!ok)
                throw Error(
                    QStringLiteral("'%1' is not a valid floating point value").arg(v.toString()));
            return d;
        }
        case FieldType::Boolean:
            if (v.typeId() == QMetaType::QString) {
                const QString s = v.toString().trimmed().toLower();
                if (s.isEmpty()) return QVariant();
                if (s == "true" || s == "t" || s == "1") return true;
                if (s == "false" || s == "f" || s == "0") return false;
                throw Error(QStringLiteral("'%1' is not a valid boolean value").arg(v.toString()));
            }
            return v.toBool();
        case FieldType::Date: {
            // Date fields accept a QDate as it is, take the date part of a QDateTime, and parse
            // other text with the regional format.
            if (v.typeId() == QMetaType::QDate) return v;
            if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            const QDate d = locale::parseDate(s);
            if (!d.isValid()) throw Error(QStringLiteral("'%1' is not a valid date").arg(s));
            return d;
        }
        case FieldType::DateTime: {
            if (v.typeId() == QMetaType::QDateTime) return v;
            if (v.typeId() == QMetaType::QDate) return v.toDate().startOfDay();
            const QString s = v.toString().trimmed();
            if (s.isEmpty()) return QVariant();
            const QDateTime d = locale::parseDateTime(s);
            if (!d.isValid())
                throw Error(QStringLiteral("'%1' is not a valid date and time").arg(s));
            return d;
        }
        case FieldType::Unknown:
            return v;
    }
    return v;
}

void Dataset::setValue(const QString& field, const QVariant& v) {
    checkOpen();
    const int f = fieldIndexOrThrow(field);
    const FieldDef& fd = defs_[f];
    if (fd.readOnly) throw Error(QStringLiteral("Field '%1' cannot be modified").arg(fd.name));
    QVariant val = v;
    // With emptyStringAsNull, "" becomes null before the conversion, so the required check in post
    // catches it.
    if (emptyStringAsNull && val.typeId() == QMetaType::QString && val.toString().isEmpty())
        val = QVariant();
    // Conversion comes before edit(): a value that does not convert throws without starting an
    // edit.
    val = convertTo(fd, val);
    // Setting a value in Browse starts an edit; in Edit or Insert the edit goes on.
    if (state_ == State::Browse) edit();
    buf_[f] = val;
    changed_[f] = true;
    emit rowChanged(cur_);
}

void Dataset::setValueAt(int row, int field, const QVariant& v) {
    checkOpen();
    if (field < 0 || field >= fieldCount()) throw Error(QStringLiteral("Field index out of range"));
    // Moving posts a pending edit of another row first; the row is clamped to the visible range.
    setCurrentRow(row);
    setValue(defs_[field].name, v);
}

void Dataset::post() {
    checkOpen();
    if (state_ != State::Edit && state_ != State::Insert) return;
    // A required field must hold a value in a new row, and may not be emptied by an edit; a
    // null the row already held (an order without its delivery note) does not stop an edit of
    // its other fields.
    for (int f = 0; f < fieldCount(); ++f)
        if (defs_[f].required && buf_[f].isNull() && (state_ == State::Insert || changed_[f]))
            throw Error(QStringLiteral("Field '%1' must have a value").arg(defs_[f].name));
    // The physical row behind the cursor receives the values the write returns.
    const int phys = visible_[cur_];
    std::vector<QVariant> kept;
    if (state_ == State::Insert) {
        kept = writeInsert(buf_);
        for (int f = 0; f < fieldCount(); ++f) store_.col(f).set(phys, kept[f]);
    } else if (std::any_of(changed_.begin(), changed_.end(), [](bool c) { return c; })) {
        // The row is found on the server by the values it was read with, at their stored
        // precision (a time written by now() has microseconds); the fields left alone keep them.
        const std::vector<QVariant> old = exactRowValues(phys);
        std::vector<QVariant> values = old;
        for (int f = 0; f < fieldCount(); ++f)
            if (changed_[f]) values[f] = buf_[f];
        kept = writeUpdate(old, values, changed_);
        for (int f = 0; f < fieldCount(); ++f) store_.col(f).set(phys, kept[f]);
    }
    // Reached only after the write succeeded; if it throws, the state and buffer stay so the
    // operator can correct them or cancel.
    buf_.clear();
    changed_.clear();
    state_ = State::Browse;
    emit stateChanged();
    emit rowChanged(cur_);
}

void Dataset::cancel() {
    if (state_ == State::Insert) {
        const int phys = visible_[cur_];
        // Cancelling an insert removes the new row from both lists.
        visible_.erase(visible_.begin() + cur_);
        order_.erase(std::find(order_.begin(), order_.end(), phys));
        state_ = State::Browse;
        buf_.clear();
        changed_.clear();
        // If the removed row was last, the cursor steps back one; on an emptied list it becomes
        // -1.
        if (cur_ >= static_cast<int>(visible_.size())) cur_ = static_cast<int>(visible_.size()) - 1;
        emit stateChanged();
        emit rowsReset();
        currentMoved();
    } else if (state_ == State::Edit) {
        state_ = State::Browse;
        buf_.clear();
        changed_.clear();
        emit stateChanged();
        emit rowChanged(cur_);
    }
}

void Dataset::remove() {
    checkOpen();
    // Removing a row being inserted only cancels it; nothing is written.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    // A pending edit is dropped, not posted, before the delete.
    if (state_ == State::Edit) cancel();
    if (visible_.empty())
        throw Error(QStringLiteral("%1: Cannot perform this operation on an empty dataset")
                        .arg(objectName()));
    if (readOnly)
        throw Error(QStringLiteral("%1: Cannot modify a read-only dataset").arg(objectName()));
    const int phys = visible_[cur_];
    // The row is found by its values at stored precision; if writeDelete throws, the row stays in
    // the lists.
    writeDelete(exactRowValues(phys));
    visible_.erase(visible_.begin() + cur_);
    order_.erase(std::find(order_.begin(), order_.end(), phys));
    if (cur_ >= static_cast<int>(visible_.size())) cur_ = static_cast<int>(visible_.size()) - 1;
    emit rowsReset();
    currentMoved();
}

// The base write methods keep the buffer as written and delete nothing; a derived dataset
// overrides them to reach its source.
std::vector<QVariant> Dataset::writeInsert(const std::vector<QVariant>& values) { return values; }

std::vector<QVariant> Dataset::writeUpdate(const std::vector<QVariant>&,
                                           const std::vector<QVariant>& values,
                                           const std::vector<bool>&) {
    return values;
}

void Dataset::writeDelete(const std::vector<QVariant>&) {}

}  // namespace db
