#include "filter/u_mFilterDs.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/db/Dataset.h"
#include "platform/db/Filter.h"
#include "platform/db/Locale.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/GridLink.h"
#include "platform/ui/Style.h"

TmFilterDs* mFilterDs = nullptr;

namespace {

const QString kNoFiltering = QStringLiteral("No filtering...");

// Filter texts come from what the operator typed: never read them as rich text.
void setPlainText(QLabel* label, const QString& text) {
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
}

QPushButton* smallButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    QFont f = button->font();
    f.setPixelSize(10);
    button->setFont(f);
    button->setContentsMargins(0, 0, 0, 0);
    button->setStyleSheet(QStringLiteral("padding: 0px 4px;"));
    return button;
}

}  // namespace

TmFilterDs::TmFilterDs(QWidget* parent) : ui::Form(QStringLiteral("mFilterDs"), parent) {
    setWindowTitle(QStringLiteral("Form1"));
    setClientSize(492, 56);
    setEscapeKey(EscapeKey::Closes);

    GroupBox1 = new QGroupBox(QStringLiteral("Filter by"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setEnabled(false);

    ComboBoxFilter = new QComboBox(GroupBox1);
    ComboBoxFilter->setObjectName(QStringLiteral("ComboBoxFilter"));
    // Wide enough for the longest column name of the caller's list.
    ComboBoxFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    EditFilter = new QLineEdit(GroupBox1);
    EditFilter->setObjectName(QStringLiteral("EditFilter"));
    EditFilter->setPlaceholderText(QStringLiteral("Filter..."));

    ButtonTrue = new QPushButton(QStringLiteral("True"), GroupBox1);
    ButtonTrue->setObjectName(QStringLiteral("ButtonTrue"));
    ButtonFalse = new QPushButton(QStringLiteral("False"), GroupBox1);
    ButtonFalse->setObjectName(QStringLiteral("ButtonFalse"));

    // The windows' own date field: a date is typed as the period fields take it, or picked.
    DateEditFilter = ui::dateField(GroupBox1, "DateEditFilter", "Filter by");
    DateEditFilter->setDate(QDate::currentDate());

    ButtonIsNull =
        smallButton(QStringLiteral("Is Null"), QStringLiteral("ButtonIsNull"), GroupBox1);
    ButtonIsNotNull =
        smallButton(QStringLiteral("Is Not Null"), QStringLiteral("ButtonIsNotNull"), GroupBox1);

    ButtonFilterClear = new QPushButton(QStringLiteral("Clear Filter"), GroupBox1);
    ButtonFilterClear->setObjectName(QStringLiteral("ButtonFilterClear"));

    LabelFilter1 = new QLabel(GroupBox1);
    LabelFilter1->setObjectName(QStringLiteral("LabelFilter1"));
    setPlainText(LabelFilter1, kNoFiltering);
    ui::style::caption(LabelFilter1, 10);
    // A long filter text must not widen the dialog; it is cut at the dialog's edge.
    LabelFilter1->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // Only the editor that suits the chosen column shows; a text box until a column is chosen.
    ButtonTrue->hide();
    ButtonFalse->hide();
    DateEditFilter->hide();

    auto* nulls = new QVBoxLayout;
    nulls->setSpacing(1);
    nulls->addWidget(ButtonIsNull);
    nulls->addWidget(ButtonIsNotNull);

    auto* row = new QHBoxLayout;
    row->addWidget(ComboBoxFilter);
    row->addWidget(EditFilter, 1);
    row->addWidget(ButtonTrue, 1);
    row->addWidget(ButtonFalse, 1);
    row->addWidget(DateEditFilter, 1);
    row->addLayout(nulls);
    row->addWidget(ButtonFilterClear);

    auto* inside = new QVBoxLayout(GroupBox1);
    inside->setContentsMargins(6, 2, 6, 2);
    inside->setSpacing(1);
    inside->addLayout(row);
    inside->addWidget(LabelFilter1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(GroupBox1);

    // The remembered state: in memory only, no required fields, every post final.
    FDMemTable1.setFieldDefs(
        {db::FieldDef::str(QStringLiteral("lant"), 1000),
         db::FieldDef::str(QStringLiteral("edit_filter"), 1000),
         db::FieldDef::of(QStringLiteral("index_camp"), db::FieldType::Integer),
         db::FieldDef::str(QStringLiteral("filtru"), 1000)});

    ui::connectGuarded(ComboBoxFilter, &QComboBox::currentIndexChanged, this,
                       [this] { ComboBoxFilterChange(); });
    ui::connectGuarded(EditFilter, &QLineEdit::textChanged, this, [this] {
        if (trackEdit_) EditFilterChangeTracking();
    });
    ui::onClick(ButtonTrue, [this] { ButtonTrueClick(); });
    ui::onClick(ButtonFalse, [this] { ButtonFalseClick(); });
    ui::onClick(ButtonIsNull, [this] { ButtonIsNullClick(); });
    ui::onClick(ButtonIsNotNull, [this] { ButtonIsNotNullClick(); });
    ui::onClick(ButtonFilterClear, [this] { ButtonFilterClearClick(); });
    // The picker closing on a day, or a whole date typed and confirmed (Enter, or leaving it).
    ui::connectGuarded(DateEditFilter, &ui::DateEdit::calendarClosed, this,
                       [this] { DateEditFilterClosePicker(); });
    ui::connectGuarded(DateEditFilter, &ui::DateEdit::dateTyped, this,
                       [this] { DateEditFilterClosePicker(); });
}

QString TmFilterDs::callerKey(const QObject* button) {
    QString key;
    for (const QObject* o = button; o; o = o->parent()) key += o->objectName();
    return key;
}

void TmFilterDs::setVisible(bool visible) {
    if (visible) activateFailed_ = false;
    ui::Form::setVisible(visible);
    // Showing an open dialog again brings it to the front, as its caller expects.
    if (visible) {
        raise();
        activateWindow();
    }
}

bool TmFilterDs::event(QEvent* e) {
    switch (e->type()) {
        case QEvent::WindowActivate:
            // An activation that fails shows its error once: the error box's closing activates
            // the dialog again, which must not bring the same box back. The caller's next show
            // tries again.
            if (!activating_ && !activateFailed_) {
                QScopedValueRollback<bool> busy(activating_, true);
                activateFailed_ = !ui::guard([this] { FormActivate(); });
            }
            break;
        case QEvent::WindowDeactivate:  // closing the active dialog deactivates it too
            ui::guard([this] { FormDeactivate(); });
            break;
        default:
            break;
    }
    return ui::Form::event(e);
}

db::Dataset& TmFilterDs::dataset() const {
    if (!ds) throw db::Error(QStringLiteral("The filter dialog has no dataset to filter"));
    return *ds;
}

QString TmFilterDs::column() const { return ComboBoxFilter->currentText(); }

void TmFilterDs::setLabels(const QString& text) {
    if (LabelFilter) setPlainText(LabelFilter, text);
    setPlainText(LabelFilter1, LabelFilter ? LabelFilter->text() : text);
}

bool TmFilterDs::locateKey(const QString& key) {
    // Exact and case-sensitive: callers differ by the case of a name.
    return FDMemTable1.locate(QStringLiteral("lant"), key);
}

void TmFilterDs::FormActivate() {
    if (!b) throw db::Error(QStringLiteral("The filter dialog was shown without a caller"));
    newLant = callerKey(b);
    if (!LabelFilter) LabelFilter = LabelFilter1;
    if (!lk || !lk->dataset())
        throw db::Error(QStringLiteral("The filter dialog was shown without a grid to filter"));
    ds = lk->dataset();
    GroupBox1->setEnabled(ds->isOpen());
    ds->setFilterCaseInsensitive(true);
    if (newLant == oldLant) return;

    oldLant = newLant;
    {
        // Filling the list chooses no column yet; the choice below is the one that counts.
        const QSignalBlocker quiet(ComboBoxFilter);
        ComboBoxFilter->clear();
        const QList<ui::ColumnSpec>& columns = lk->model()->columns();
        const int count = lk->model()->columnCount();
        for (int i = 0; i < count; ++i) {
            // A link without column specs shows every field of the dataset in order.
            ComboBoxFilter->addItem(i < columns.size() ? columns[i].field
                                                       : ds->fieldDefs().value(i).name);
        }
        ComboBoxFilter->setCurrentIndex(-1);
    }
    if (!FDMemTable1.isOpen()) FDMemTable1.open();

    if (locateKey(newLant)) {
        {
            QScopedValueRollback<bool> detached(trackEdit_, false);
            ComboBoxFilter->setCurrentIndex(
                static_cast<int>(FDMemTable1.asInteger(QStringLiteral("index_camp"))));
            const db::FieldType type = dataset().fieldDef(column()).type;
            if (type != db::FieldType::Boolean && type != db::FieldType::Date &&
                type != db::FieldType::DateTime)
                EditFilter->setText(FDMemTable1.asString(QStringLiteral("edit_filter")));
        }
        const QString filtru = FDMemTable1.asString(QStringLiteral("filtru"));
        setPlainText(LabelFilter1, filtru.isEmpty() ? kNoFiltering : filtru);
    } else {
        ComboBoxFilter->setCurrentIndex(0);
        FDMemTable1.append();
        FDMemTable1.setValue(QStringLiteral("lant"), newLant);
        FDMemTable1.setValue(QStringLiteral("edit_filter"), EditFilter->text());
        FDMemTable1.setValue(QStringLiteral("index_camp"), 0);
        FDMemTable1.setValue(QStringLiteral("filtru"), dataset().filter());
        FDMemTable1.post();
        setPlainText(LabelFilter, kNoFiltering);
    }
}

void TmFilterDs::FormDeactivate() {
    if (!FDMemTable1.isOpen()) FDMemTable1.open();
    if (newLant.isNull() || !locateKey(newLant)) return;
    // The whole texts are kept, however long: coming back shows exactly what was left.
    FDMemTable1.edit();
    FDMemTable1.setValue(QStringLiteral("edit_filter"), EditFilter->text());
    FDMemTable1.setValue(QStringLiteral("index_camp"), ComboBoxFilter->currentIndex());
    FDMemTable1.setValue(QStringLiteral("filtru"), ds ? ds->filter() : QString());
    FDMemTable1.post();
}

void TmFilterDs::ComboBoxFilterChange() {
    if (ComboBoxFilter->currentIndex() < 0) return;
    db::Dataset& d = dataset();
    const db::FieldType type = d.fieldDef(column()).type;
    switch (type) {
        case db::FieldType::Boolean:
            EditFilter->hide();
            DateEditFilter->hide();
            ButtonTrue->show();
            ButtonFalse->show();
            break;
        case db::FieldType::Date:
        case db::FieldType::DateTime: {
            EditFilter->hide();
            ButtonTrue->hide();
            ButtonFalse->hide();
            // Its messages name the column ("data_doc: '12.06' is not a valid date").
            DateEditFilter->setCaption(column());
            // A null value (or no row) leaves the picker on today rather than on no date.
            const QDate day = d.isEmpty() || d.isNull(column())
                                  ? QDate::currentDate()
                                  : (type == db::FieldType::Date ? d.asDate(column())
                                                                 : d.asDateTime(column()).date());
            DateEditFilter->setDate(day);
            DateEditFilter->show();
            break;
        }
        default:
            ButtonTrue->hide();
            ButtonFalse->hide();
            DateEditFilter->hide();
            EditFilter->clear();
            EditFilter->show();
            break;
    }
}

void TmFilterDs::EditFilterChangeTracking() {
    db::Dataset& d = dataset();
    const QString text = EditFilter->text();
    if (!text.isEmpty()) {
        d.setFilter(column() + QStringLiteral(" like ") + db::quoteFilterValue(text + '%'));
        setLabels(d.filter());
        d.setFiltered(true);
    } else {
        d.setFilter(QString());
        if (LabelFilter) setPlainText(LabelFilter, kNoFiltering);
        setPlainText(LabelFilter1, kNoFiltering);
        d.setFiltered(false);
    }
}

void TmFilterDs::filterOn(const QString& text) {
    db::Dataset& d = dataset();
    d.setFiltered(true);
    d.setFilter(text);
    setLabels(d.filter());
}

void TmFilterDs::ButtonTrueClick() { filterOn(column() + QStringLiteral(" = True")); }

void TmFilterDs::ButtonFalseClick() { filterOn(column() + QStringLiteral(" = False")); }

void TmFilterDs::ButtonIsNullClick() { filterOn(column() + QStringLiteral(" = Null")); }

void TmFilterDs::ButtonIsNotNullClick() {
    filterOn(QStringLiteral("not ") + column() + QStringLiteral(" = Null"));
}

void TmFilterDs::DateEditFilterClosePicker() {
    if (ComboBoxFilter->currentIndex() < 0 || DateEditFilter->isHidden()) return;
    // A calendar dismissed over a half-typed date has no day to filter by.
    if (!DateEditFilter->hasDate()) return;
    filterOn(column() + QStringLiteral(" = ") +
             db::quoteFilterValue(db::locale::formatDate(DateEditFilter->date())));
}

void TmFilterDs::ButtonFilterClearClick() {
    db::Dataset& d = dataset();
    EditFilter->clear();
    d.setFiltered(false);
    d.setFilter(QString());
    setLabels(kNoFiltering);
}
