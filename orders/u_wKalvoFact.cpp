/*
 * Builds the invoice window: a top strip with the period and the "Cauta" and "Filter" buttons, the
 * invoice grid, and the per-department totals grid. The window owns both queries, which
 * declareQueries gives one connection, the same three parameters and their SQL. "Cauta" copies the
 * period and the partner into both queries and then reads both. "Filter" hands the invoice grid's
 * link, the filter button and its label to the shared filter dialog, which needs the invoice query
 * to be open. The default period is set once, when the window is built.
 */
#include "orders/u_wKalvoFact.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "connection/u_dmCon.h"
#include "filter/u_mFilterDs.h"
#include "orders/Fail.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/GridLink.h"
#include "platform/ui/Placement.h"
#include "platform/ui/Style.h"

TwKalvoFact* wKalvoFact = nullptr;

// The clock is read through this hook only, so a test can fix the day before the window is built.
std::function<QDate()> TwKalvoFact::today = [] { return QDate::currentDate(); };

namespace {

// The invoices of the partner in the period: kind "FactCI", not cancelled, each with the
// department of its base document (null when that document is missing).
const char* const kInvoicesSql =
    "select doc.data_doc, doc.tip_doc, doc.nr_doc, doc.partener, doc.partener_punct_lucru, "
    "doc.val_mon, doc.data_doc_baza, doc.tip_doc_baza, doc.nr_doc_baza, "
    "df.cod_partener_departament from doc left outer join doc as df on doc.data_doc_baza = "
    "df.data_doc and doc.tip_doc_baza = df.tip_doc and doc.nr_doc_baza = df.nr_doc where "
    "doc.data_doc between :pDataIncep and :pDataSf and doc.partener = :pPartener and "
    "doc.tip_doc = 'FactCI' and doc.data_anulare is null order by doc.data_doc, doc.tip_doc, "
    "doc.nr_doc ;";

// The same invoices summed per department, each value rounded to two decimals first.
const char* const kTotalsSql =
    "select cod_partener_departament, sum(val_mon::numeric(18, 2))::double precision as val_mon "
    "from ( select doc.data_doc, doc.tip_doc, doc.nr_doc, doc.partener, "
    "doc.partener_punct_lucru, doc.val_mon, doc.data_doc_baza, doc.tip_doc_baza, "
    "doc.nr_doc_baza, df.cod_partener_departament from doc left outer join doc as df on "
    "doc.data_doc_baza = df.data_doc and doc.tip_doc_baza = df.tip_doc and doc.nr_doc_baza = "
    "df.nr_doc where doc.data_doc between :pDataIncep and :pDataSf and doc.partener = "
    ":pPartener and doc.tip_doc = 'FactCI' and doc.data_anulare is null ) as a group by "
    "cod_partener_departament order by cod_partener_departament ;";

}  // namespace

// The first day of day's month minus one day falls in the month before, so its first day is the
// answer. For any day of January, the step back lands on 31 December of the year before, and the
// period starts on 1 December.
QDate TwKalvoFact::previousMonthStart(const QDate& day) {
    const QDate dayBefore = QDate(day.year(), day.month(), 1).addDays(-1);
    return QDate(dayBefore.year(), dayBefore.month(), 1);
}

QDate TwKalvoFact::previousMonthEnd(const QDate& day) {
    // The day before the first of day's month is the last day of the previous month, whatever that
    // month's length or year.
    return QDate(day.year(), day.month(), 1).addDays(-1);
}

QList<ui::ColumnSpec> TwKalvoFact::invoiceColumns() {
    // The entries give the field, the caption and the designed width, in the order the grid shows
    // them.
    return {{"data_doc", "dataDoc", 80},
            {"tip_doc", "tipDoc", 80},
            {"nr_doc", "nrDoc", 120},
            {"cod_partener_departament", "codPartDepartament", 120},
            {"val_mon", "valMon", 100},
            {"partener_punct_lucru", "partenerPunctLucru", 200},
            {"data_doc_baza", "dataDocBaza", 80},
            {"tip_doc_baza", "tipDocBaza", 80},
            {"nr_doc_baza", "nrDocBaza", 120}};
}

TwKalvoFact::TwKalvoFact(QWidget* parent) : ui::Form(QStringLiteral("wKalvoFact"), parent) {
    setClientSize(1008, 574);
    // The queries get their connection, parameters and SQL before the grid links below are
    // attached to them.
    declareQueries();

    // ---- top strip ---------------------------------------------------------------------------
    Layout1 = ui::named(new QWidget(this), "Layout1");
    // The top strip and the totals area keep fixed heights, so only the invoice grid grows with
    // the window.
    Layout1->setFixedHeight(41);
    Label1 = ui::named(new QLabel(QStringLiteral("Facturi Kalvo"), Layout1), "Label1");
    ui::style::caption(Label1, 15);
    Label2 = ui::named(new QLabel(QStringLiteral("Data inceput:"), Layout1), "Label2");
    dataIncep = ui::dateField(Layout1, "dataIncep", "Data inceput");
    Label3 = ui::named(new QLabel(QStringLiteral("Data sfarsit:"), Layout1), "Label3");
    dataSf = ui::dateField(Layout1, "dataSf", "Data sfarsit");
    Button1 = ui::named(new QPushButton(QStringLiteral("Cauta"), Layout1), "Button1");
    ButtonFilter = ui::named(new QPushButton(QStringLiteral("Filter"), Layout1), "ButtonFilter");
    // The filter shows under the caption, inside the button: a child cannot draw outside it.
    ButtonFilter->setMinimumWidth(320);
    ButtonFilter->setFixedHeight(37);
    // The bottom padding lifts the caption so that it clears the label that placeLabelFilterF puts
    // along the bottom edge.
    ButtonFilter->setStyleSheet(QStringLiteral("QPushButton { padding-bottom: 12px; }"));
    LabelFilterF =
        ui::named(new QLabel(QStringLiteral("No filtering..."), ButtonFilter), "LabelFilterF");
    ui::style::caption(LabelFilterF, 10);
    // The button's style sheet reaches its children and would grey the palette's colour.
    LabelFilterF->setStyleSheet(QStringLiteral("QLabel { color: #ff6347; }"));
    // Clicks on the label pass through to the button underneath.
    LabelFilterF->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The filter text is set by the filter dialog and is shown as it is, never as markup.
    LabelFilterF->setTextFormat(Qt::PlainText);
    // The button's resizes come to eventFilter, which keeps the label laid along the bottom edge.
    ButtonFilter->installEventFilter(this);
    ui::style::tomatoWhilePressed(Button1);
    ui::style::tomatoWhilePressed(ButtonFilter);

    auto* top = new QHBoxLayout(Layout1);
    top->setContentsMargins(8, 2, 8, 2);
    top->setSpacing(8);
    top->addWidget(Label1);
    top->addSpacing(12);
    top->addWidget(Label2);
    top->addWidget(dataIncep);
    top->addWidget(Label3);
    top->addWidget(dataSf);
    top->addWidget(Button1);
    top->addWidget(ButtonFilter);
    top->addStretch(1);

    // ---- invoices ----------------------------------------------------------------------------
    Layout2 = ui::named(new QWidget(this), "Layout2");
    Grid1 = ui::named(new QTableView(Layout2), "Grid1");
    auto* middle = new QVBoxLayout(Layout2);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(Grid1);
    LinkGridToDataSourceBindSourceDB1 =
        new ui::GridLink(Grid1, &dsKalvoFact, invoiceColumns(), this);
    LinkGridToDataSourceBindSourceDB1->setObjectName(
        QStringLiteral("LinkGridToDataSourceBindSourceDB1"));

    // ---- totals ------------------------------------------------------------------------------
    Layout3 = ui::named(new QWidget(this), "Layout3");
    Layout3->setFixedHeight(183);
    Label4 =
        ui::named(new QLabel(QStringLiteral("Suma vanzari pe departamente"), Layout3), "Label4");
    ui::style::caption(Label4, 13);
    Grid2 = ui::named(new QTableView(Layout3), "Grid2");
    auto* bottom = new QVBoxLayout(Layout3);
    bottom->setContentsMargins(8, 4, 8, 8);
    bottom->addWidget(Label4);
    // Left-aligned, the totals grid keeps its fixed width instead of stretching across the window.
    bottom->addWidget(Grid2, 1, Qt::AlignLeft);
    LinkGridToDataSourceBindSourceDB2 = new ui::GridLink(
        Grid2, &dsKalvoVanzari,
        {{"cod_partener_departament", "codPartDepartament", 150}, {"val_mon", "valMon", 150}},
        this);
    LinkGridToDataSourceBindSourceDB2->setObjectName(
        QStringLiteral("LinkGridToDataSourceBindSourceDB2"));
    // Both grids were designed to show their columns whole: at a wider font they grow with them.
    Grid2->setFixedWidth(qMax(329, LinkGridToDataSourceBindSourceDB2->widthForAllColumns()));

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(Layout1);
    main->addWidget(Layout2, 1);
    main->addWidget(Layout3);

    // The window widens as needed so the invoice grid can show every designed column.
    ui::widenFor(this, Grid1, LinkGridToDataSourceBindSourceDB1->widthForAllColumns());

    ui::onClick(Button1, [this] { Button1Click(); });
    ui::onClick(ButtonFilter, [this] { ButtonFilterClick(); });

    // This runs last, once both date fields exist.
    FormCreate();
}

void TwKalvoFact::declareQueries() {
    // Both queries use the connection module's conVyr; when that module does not exist yet, they
    // get no connection.
    db::Connection* conVyr = dmCon ? &dmCon->conVyr : nullptr;
    using db::FieldDef;
    using db::FieldType;
    // Both queries get the same three parameters, because both SQL texts filter on the same period
    // and partner.
    for (db::Query* q : {&dsKalvoFact, &dsKalvoVanzari}) {
        q->connection = conVyr;
        q->params().add(QStringLiteral("pDataIncep"), FieldType::Date);
        q->params().add(QStringLiteral("pDataSf"), FieldType::Date);
        q->params().add(QStringLiteral("pPartener"), FieldType::String);
    }
    dsKalvoFact.setSql(QString::fromLatin1(kInvoicesSql));
    dsKalvoFact.setFieldDefs({
        FieldDef::of(QStringLiteral("data_doc"), FieldType::Date, true),
        FieldDef::str(QStringLiteral("tip_doc"), 7, true),
        FieldDef::str(QStringLiteral("nr_doc"), 15, true),
        FieldDef::str(QStringLiteral("partener"), 100),
        FieldDef::str(QStringLiteral("partener_punct_lucru"), 50),
        FieldDef::of(QStringLiteral("val_mon"), FieldType::Double),
        FieldDef::of(QStringLiteral("data_doc_baza"), FieldType::Date),
        FieldDef::str(QStringLiteral("tip_doc_baza"), 7),
        FieldDef::str(QStringLiteral("nr_doc_baza"), 15),
        FieldDef::str(QStringLiteral("cod_partener_departament"), 11),
    });
    // The invoice list is a report and cannot be edited.
    dsKalvoFact.readOnly = true;

    dsKalvoVanzari.setSql(QString::fromLatin1(kTotalsSql));
    dsKalvoVanzari.setFieldDefs({
        FieldDef::str(QStringLiteral("cod_partener_departament"), 11, false, true),
        FieldDef::of(QStringLiteral("val_mon"), FieldType::Double, false, true),
    });
}

bool TwKalvoFact::eventFilter(QObject* watched, QEvent* event) {
    // Only the filter button's resizes are acted on, and every event still goes on to the base
    // class.
    if (watched == ButtonFilter && event->type() == QEvent::Resize) placeLabelFilterF();
    return ui::Form::eventFilter(watched, event);
}

void TwKalvoFact::placeLabelFilterF() {
    // The label spans the button's width less 6 pixels on each side and sits 2 pixels above the
    // bottom. With a 37-high button and a 16-high label, it starts at y 19.
    const int h = LabelFilterF->sizeHint().height();
    LabelFilterF->setGeometry(6, ButtonFilter->height() - h - 2, ButtonFilter->width() - 12, h);
}

// ---- handlers -------------------------------------------------------------------------------

void TwKalvoFact::FormCreate() {
    // Computed once: showing the window again keeps the period the operator left.
    const QDate day = today();
    dataIncep->setDate(previousMonthStart(day));
    dataSf->setDate(previousMonthEnd(day));
}

void TwKalvoFact::Button1Click() {
    const QDate start = dataIncep->date();
    const QDate end = dataSf->date();
    const QString partener = QString::fromLatin1(kPartener);
    // Both queries get the same period and partner, so the totals always sum the invoices that are
    // listed.
    for (db::Query* q : {&dsKalvoFact, &dsKalvoVanzari}) {
        q->setParam(QStringLiteral("pDataIncep"), start);
        q->setParam(QStringLiteral("pDataSf"), end);
        q->setParam(QStringLiteral("pPartener"), partener);
    }
    // Both lists are read, whatever the first does: a failed read leaves its list empty, and
    // neither may go on showing an older period's rows under this one. The box says each
    // distinct failure once.
    QStringList failures;
    for (db::Query* q : {&dsKalvoFact, &dsKalvoVanzari}) {
        try {
            if (q->isOpen())
                q->refresh();
            else
                q->open();
        } catch (const db::Error& e) {
            // When both reads fail with the same message, the message is kept only once.
            if (!failures.contains(e.message())) failures << e.message();
        }
    }
    // Both reads have been tried before anything is thrown, and the error carries each distinct
    // message on its own line.
    if (!failures.isEmpty()) throw db::Error(failures.join(QLatin1Char('\n')));
}

void TwKalvoFact::ButtonFilterClick() {
    // Without an open invoice query there are no rows to filter, so orders::fail asks for "Cauta"
    // first.
    if (!dsKalvoFact.isOpen()) orders::fail(QStringLiteral("Apasati butonul \"Cauta\""));
    mFilterDs->setWindowTitle(QStringLiteral("Filtru - Facturi Kalvo"));
    // The dialog is shared, so it is pointed at this window's button, link and label on each
    // opening.
    mFilterDs->b = ButtonFilter;
    mFilterDs->lk = LinkGridToDataSourceBindSourceDB1;
    mFilterDs->LabelFilter = LabelFilterF;
    // The dialog is shown without being modal, then raised and activated, so it comes to the front
    // even when it was already open.
    mFilterDs->show();
    mFilterDs->raise();
    mFilterDs->activateWindow();
}
