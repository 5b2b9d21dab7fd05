/*
 * Lists one customer's orders of one department over a date range and hosts the commands that act
 * on them. The constructor builds a top strip and a command strip, which starts hidden, and wires
 * each button to a handler. Every handler except the menu toggle runs through runCommand, so a
 * failure clears an earlier success text before the exception goes on. The grid is linked to the
 * data module's order list lazily, on first show, first search or first rebuild, and only once
 * dmKalvo exists. The route filter and the number filter exclude each other, and the route
 * filter's on/off state is held only by which of its two buttons is enabled.
 */
#include "orders/u_wCmdCKalvo.h"

#include <QDate>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "orders/Fail.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wDocPozAvzC.h"
#include "orders/u_wDocPozCmdC.h"
#include "orders/u_wDocPozFactCI.h"
#include "orders/u_wKalvoDialogGenAvzC.h"
#include "platform/db/Filter.h"
#include "platform/sys/HomePath.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/GridLink.h"
#include "platform/ui/Style.h"

TwCmdCKalvo* wCmdCKalvo = nullptr;

namespace {

// Creates a parented push button whose caption is read as Latin-1, and returns it named through
// ui::named, so one call both builds and names the button.
QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    return ui::named(new QPushButton(QString::fromLatin1(caption), parent), name);
}

// Precondition: dmKalvo must already exist. Every caller reaches this only after the window and
// the data module are both up.
db::Query& list() { return dmKalvo->dsDocKalvo; }

// The route filter matches its route as written. "=" reads "%", "*" and "_" as wildcards, so
// a route holding one (where "NORD_1" would also let "NORD-1" through) is bounded from both
// sides instead: that compares as text, ignoring case like every filter of the list.
QString routeFilter(const QString& route) {
    // Example: route "NORD1" has no wildcard and gives "ruta=" followed by the quoted value.
    // "NORD_1" holds '_' and gives "ruta>=X and ruta<=X", with X the same quoted value, so only an
    // exact text match passes.
    const QString q = db::quoteFilterValue(route);
    // The first wildcard found is enough to decide. A route holding several wildcards still gets
    // the same single bounded form.
    for (QChar wildcard : {QChar('%'), QChar('*'), QChar('_')})
        if (route.contains(wildcard)) return QStringLiteral("ruta>=%1 and ruta<=%1").arg(q);
    return QStringLiteral("ruta=") + q;
}

}  // namespace

// Order matters here: the two build steps create Layout1 and LayoutMenu before the layouts below
// add them. FormCreate runs last because it sets dates on the widgets and hides the strip.
TwCmdCKalvo::TwCmdCKalvo(QWidget* parent) : ui::Form(QStringLiteral("wCmdCKalvo"), parent) {
    setClientSize(1360, 654);
    buildTopStrip();
    buildCommandStrip();

    // The grid fills its own container with no margins, so the table reaches the edges of the area
    // beside the command strip.
    Layout2 = ui::named(new QWidget(this), "Layout2");
    StringGrid1 = ui::named(new QTableView(Layout2), "StringGrid1");
    auto* gridArea = new QVBoxLayout(Layout2);
    gridArea->setContentsMargins(0, 0, 0, 0);
    gridArea->addWidget(StringGrid1);

    // The label gets stretch 1, so it takes the whole status bar's width left of the size grip.
    StatusBar1 = ui::named(new QStatusBar(this), "StatusBar1");
    StatusBar1->setFixedHeight(22);
    StatusBar1->setSizeGripEnabled(true);
    LabelStatusBar = ui::named(new QLabel(StatusBar1), "LabelStatusBar");
    ui::style::plainText(LabelStatusBar);
    StatusBar1->addWidget(LabelStatusBar, 1);

    // The command strip sits left of the grid; hidden, the grid takes its width.
    auto* body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    body->addWidget(LayoutMenu);
    body->addWidget(Layout2, 1);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(Layout1);
    main->addLayout(body, 1);
    main->addWidget(StatusBar1);

    // A command that fails drops an earlier command's success text before its error shows.
    const auto command = [this](void (TwCmdCKalvo::*handler)()) {
        // Wraps a member-function pointer into a click slot. The handler is called inside
        // runCommand, so a thrown error first drops the stale success text and is then rethrown
        // unchanged.
        return [this, handler] { runCommand([this, handler] { (this->*handler)(); }); };
    };
    // The menu toggle is wired directly because showing or hiding the strip cannot fail.
    ui::onClick(ButtonMenu, [this] { ButtonMenuClick(); });
    ui::onClick(ButtonCauta101, command(&TwCmdCKalvo::ButtonCauta101Click));
    ui::onClick(ButtonCauta102, command(&TwCmdCKalvo::ButtonCauta102Click));
    ui::onClick(ButtonFiltreazaRuta, command(&TwCmdCKalvo::ButtonFiltreazaRutaClick));
    ui::onClick(ButtonDefiltreazaRuta, command(&TwCmdCKalvo::ButtonDefiltreazaRutaClick));
    // All three edits share one handler that reads all three texts. textChanged fires on every
    // keystroke, so the filter is rebuilt per character typed.
    for (QLineEdit* e : {EditFiltruCmd, EditFiltruAviz, EditFiltruFact})
        ui::connectGuarded(e, &QLineEdit::textChanged, this,
                           command(&TwCmdCKalvo::EditFiltruGenChangeTracking));
    ui::onClick(ButtonHomePath, command(&TwCmdCKalvo::ButtonHomePathClick));
    ui::onClick(Button2, command(&TwCmdCKalvo::Button2Click));
    ui::onClick(Button3, command(&TwCmdCKalvo::Button3Click));
    ui::onClick(Button4, command(&TwCmdCKalvo::Button4Click));
    ui::onClick(ButtonGenAviz, command(&TwCmdCKalvo::ButtonGenAvizClick));
    ui::onClick(ButtonGenAvize, command(&TwCmdCKalvo::ButtonGenAvizeClick));
    ui::onClick(ButtonScadeStoc, command(&TwCmdCKalvo::ButtonScadeStocClick));
    ui::onClick(ButtonScadeStocAnul, command(&TwCmdCKalvo::ButtonScadeStocAnulClick));
    ui::onClick(ButtonDelisteazaAviz, command(&TwCmdCKalvo::ButtonDelisteazaAvizClick));
    ui::onClick(ButtonDelisteazaFactura, command(&TwCmdCKalvo::ButtonDelisteazaFacturaClick));
    ui::onClick(ButtonDeleteAvzC, command(&TwCmdCKalvo::ButtonDeleteAvzCClick));
    ui::onClick(ButtonPrintFactura, command(&TwCmdCKalvo::ButtonPrintFacturaClick));
    ui::onClick(ButtonPrintFacturi, command(&TwCmdCKalvo::ButtonPrintFacturiClick));
    ui::onClick(ButtonPrintAvize, command(&TwCmdCKalvo::ButtonPrintAvizeClick));
    ui::onClick(ButtonEmailAvize, command(&TwCmdCKalvo::ButtonEmailAvizeClick));
    ui::onClick(ButtonExportComenzi, command(&TwCmdCKalvo::ButtonExportComenziClick));
    ui::onClick(ButtonGenereazaFactura, command(&TwCmdCKalvo::ButtonGenereazaFacturaClick));
    ui::onClick(ButtonGenereazaFacturi, command(&TwCmdCKalvo::ButtonGenereazaFacturiClick));

    FormCreate();
}

void TwCmdCKalvo::buildTopStrip() {
    Layout1 = ui::named(new QWidget(this), "Layout1");
    // The strip has a fixed height, so the grid below gets all the vertical space the window gains
    // on resize.
    Layout1->setFixedHeight(49);
    auto* strip = new QHBoxLayout(Layout1);
    strip->setContentsMargins(0, 2, 4, 2);

    ButtonMenu = ui::named(new QToolButton(Layout1), "ButtonMenu");
    ButtonMenu->setFixedWidth(48);
    // The width is fixed and the height expands, so the menu button fills the strip's height
    // beside the caption.
    ButtonMenu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    ButtonMenu->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    ButtonMenu->setAutoRaise(true);
    strip->addWidget(ButtonMenu);

    Label1 = ui::named(new QLabel(QStringLiteral("Comenzi Kalvo"), Layout1), "Label1");
    ui::style::caption(Label1, 15);
    strip->addWidget(Label1);

    LabelDataIncep =
        ui::named(new QLabel(QStringLiteral("Data inceput:"), Layout1), "LabelDataIncep");
    DataIncep = ui::dateField(Layout1, "DataIncep", "Data inceput");
    LabelDataSf = ui::named(new QLabel(QStringLiteral("Data sfarsit:"), Layout1), "LabelDataSf");
    DataSf = ui::dateField(Layout1, "DataSf", "Data sfarsit");
    // The casts give the braced list a single element type, because the labels and the date fields
    // are different widget classes.
    for (QWidget* w : {static_cast<QWidget*>(LabelDataIncep), static_cast<QWidget*>(DataIncep),
                       static_cast<QWidget*>(LabelDataSf), static_cast<QWidget*>(DataSf)})
        strip->addWidget(w);

    ButtonCauta101 = button(Layout1, "ButtonCauta101", "Cauta (101)");
    ButtonCauta102 = button(Layout1, "ButtonCauta102", "Cauta (102)");
    ButtonFiltreazaRuta = button(Layout1, "ButtonFiltreazaRuta", "Filtreaza ruta curenta");
    ButtonDefiltreazaRuta = button(Layout1, "ButtonDefiltreazaRuta", "Defiltreaza ruta");
    // The four search and route buttons get the same pressed-state styling and are then placed in
    // order after the date fields.
    for (QPushButton* b :
         {ButtonCauta101, ButtonCauta102, ButtonFiltreazaRuta, ButtonDefiltreazaRuta}) {
        ui::style::tomatoWhilePressed(b);
        strip->addWidget(b);
    }

    GroupBox3 = ui::named(new QGroupBox(QStringLiteral("Filtreaza"), Layout1), "GroupBox3");
    auto* fields = new QHBoxLayout(GroupBox3);
    fields->setContentsMargins(4, 0, 4, 2);
    EditFiltruCmd = ui::named(new QLineEdit(GroupBox3), "EditFiltruCmd");
    EditFiltruCmd->setPlaceholderText(QStringLiteral("Nr. comanda"));
    EditFiltruAviz = ui::named(new QLineEdit(GroupBox3), "EditFiltruAviz");
    EditFiltruAviz->setPlaceholderText(QStringLiteral("Nr. aviz"));
    EditFiltruFact = ui::named(new QLineEdit(GroupBox3), "EditFiltruFact");
    EditFiltruFact->setPlaceholderText(QStringLiteral("Nr. factura"));
    for (QLineEdit* e : {EditFiltruCmd, EditFiltruAviz, EditFiltruFact}) {
        ui::style::holdText(e, e->placeholderText());
        fields->addWidget(e);
    }
    strip->addWidget(GroupBox3);
    // The trailing stretch keeps everything packed to the left when the window is wider than its
    // contents.
    strip->addStretch();
}

void TwCmdCKalvo::buildCommandStrip() {
    LayoutMenu = ui::named(new QWidget(this), "LayoutMenu");
    auto* strip = new QVBoxLayout(LayoutMenu);
    strip->setContentsMargins(2, 2, 2, 2);
    strip->setSpacing(2);

    GroupBox1 = ui::named(new QGroupBox(QStringLiteral("Avize cu data"), LayoutMenu), "GroupBox1");
    ui::style::tomatoCaption(GroupBox1);
    DateEditDataAviz = ui::dateField(GroupBox1, "DateEditDataAviz", "Avize cu data");
    ButtonGenAvize = button(GroupBox1, "ButtonGenAvize", "Genereaza Avize");
    auto* box1 = new QVBoxLayout(GroupBox1);
    box1->setContentsMargins(2, 2, 2, 2);
    box1->addWidget(DateEditDataAviz);
    box1->addWidget(ButtonGenAvize);
    strip->addWidget(GroupBox1);

    ButtonPrintAvize = button(LayoutMenu, "ButtonPrintAvize", "Print Avize");
    ButtonEmailAvize = button(LayoutMenu, "ButtonEmailAvize", "Email Avize");
    strip->addWidget(ButtonPrintAvize);
    strip->addWidget(ButtonEmailAvize);

    GroupBox2 =
        ui::named(new QGroupBox(QStringLiteral("Facturi cu data"), LayoutMenu), "GroupBox2");
    ui::style::tomatoCaption(GroupBox2);
    DateEditDataFact = ui::dateField(GroupBox2, "DateEditDataFact", "Facturi cu data");
    ButtonGenereazaFacturi = button(GroupBox2, "ButtonGenereazaFacturi", "Genereaza Facturi");
    auto* box2 = new QVBoxLayout(GroupBox2);
    box2->setContentsMargins(2, 2, 2, 2);
    box2->addWidget(DateEditDataFact);
    box2->addWidget(ButtonGenereazaFacturi);
    strip->addWidget(GroupBox2);

    ButtonPrintFacturi = button(LayoutMenu, "ButtonPrintFacturi", "Print Facturi");
    ButtonGenAviz = button(LayoutMenu, "ButtonGenAviz", "Genereaza Aviz");
    ButtonScadeStoc = button(LayoutMenu, "ButtonScadeStoc", "ScadeStoc");
    ButtonScadeStocAnul = button(LayoutMenu, "ButtonScadeStocAnul", "Anuleaza scadere stoc");
    ButtonDelisteazaAviz = button(LayoutMenu, "ButtonDelisteazaAviz", "Delisteaza Aviz");
    ButtonDeleteAvzC = button(LayoutMenu, "ButtonDeleteAvzC", "Delete Aviz");
    ButtonGenereazaFactura = button(LayoutMenu, "ButtonGenereazaFactura", "Genereaza Factura");
    ButtonPrintFactura = button(LayoutMenu, "ButtonPrintFactura", "Print Factura");
    ButtonDelisteazaFactura = button(LayoutMenu, "ButtonDelisteazaFactura", "Delisteaza Factura");
    Button2 = button(LayoutMenu, "Button2", "Vezi comanda");
    Button3 = button(LayoutMenu, "Button3", "Vezi aviz");
    Button4 = button(LayoutMenu, "Button4", "Vezi factura");
    ButtonHomePath = button(LayoutMenu, "ButtonHomePath", "Home Path");
    ButtonExportComenzi = button(LayoutMenu, "ButtonExportComenzi", "Export comenzi");
    for (QPushButton* b :
         {ButtonPrintFacturi, ButtonGenAviz, ButtonScadeStoc, ButtonScadeStocAnul,
          ButtonDelisteazaAviz, ButtonDeleteAvzC, ButtonGenereazaFactura, ButtonPrintFactura,
          ButtonDelisteazaFactura, Button2, Button3, Button4, ButtonHomePath, ButtonExportComenzi})
        strip->addWidget(b);
    // The stretch pushes the buttons to the top of the strip instead of spreading them over its
    // height.
    strip->addStretch();
    // The designed 137, or wider when a caption ("Anuleaza scadere stoc") or a whole date needs
    // it at the font in use.
    LayoutMenu->setFixedWidth(qMax(137, strip->minimumSize().width()));
}

void TwCmdCKalvo::bindGrid() {
    // Safe to call repeatedly: it returns once a link exists, and also while the data module is
    // not yet created. This lets FormShow, search and rebuildGrid all call it without
    // coordinating.
    if (LinkGridToDataSourceBindSourceDB1 || !dmKalvo) return;
    // Widths and read-only flags as the operators know them; a column whose field is read-only
    // refuses edits all the same.
    const QList<ui::ColumnSpec> columns{
        {"cod_partener_departament", "departament", 40, false},
        {"ruta", "", 100, false},
        {"data_doc", "dataCmd", 65, true},
        {"nr_doc", "nrCmd", 120, true},
        {"partener_punct_lucru", "PunctLucru", 100, true},
        {"obs_cmd", "obsCmd", 60, false},
        {"data_inchidere", "dataInchidere", 65, true},
        {"data_livrare", "dataLivrare", 65, true},
        {"data_doc_avzc", "dataAviz", 65, true},
        {"nr_doc_avzc", "nrAviz", 120, true},
        {"data_stoc", "dataStoc", 65, true},
        {"data_listare_avzc", "dataListAviz", 65, false},
        {"obs_avz", "obsAvz", 60, false},
        {"data_doc_factc", "dataFact", 65, true},
        {"nr_doc_factc", "nrFact", 120, true},
        {"data_listare_factc", "", 65, false},
        {"data_edi_factc", "dataEdiFact", 65, true},
    };
    // The link is parented to the window, so it is destroyed with it. It reads the order list
    // directly, not a filtered copy, and so shows whatever the list's filter lets through.
    LinkGridToDataSourceBindSourceDB1 =
        new ui::GridLink(StringGrid1, &dmKalvo->dsDocKalvo, columns, this);
    LinkGridToDataSourceBindSourceDB1->setObjectName(
        QStringLiteral("LinkGridToDataSourceBindSourceDB1"));
    // No navigator here to cancel with: a refused edit goes back to the stored row.
    LinkGridToDataSourceBindSourceDB1->setCancelRefusedEdits(true);
}

// ---- creation and showing ------------------------------------------------------------------

void TwCmdCKalvo::FormCreate() {
    // Example: the search range starts five days before today and ends today, six days in all
    // counting both ends. Both generation dates default to today.
    const QDate today = QDate::currentDate();
    DataIncep->setDate(today.addDays(-5));
    DataSf->setDate(today);
    DateEditDataAviz->setDate(today);
    DateEditDataFact->setDate(today);
    // The command strip starts hidden; ButtonMenu toggles it.
    LayoutMenu->hide();
    // The route filter starts off, and this button pair is the only record of that state (see
    // routeFilterOn).
    ButtonFiltreazaRuta->setEnabled(true);
    ButtonDefiltreazaRuta->setEnabled(false);
    LabelStatusBar->setText(QString());
}

void TwCmdCKalvo::FormShow() {
    bindGrid();
    // The number edits only make sense on an open list, so they stay disabled until a search has
    // opened it.
    enableNumberFields(list().isOpen());
    // Set on every show so that both the number filter's "like" and the route filter compare
    // without regard to case.
    list().setFilterCaseInsensitive(true);
}

void TwCmdCKalvo::enableNumberFields(bool on) {
    for (QLineEdit* e : {EditFiltruCmd, EditFiltruAviz, EditFiltruFact}) e->setEnabled(on);
}

// ---- shared steps ---------------------------------------------------------------------------

void TwCmdCKalvo::rebuildGrid() {
    // Binding first means a rebuild requested before the first show still finds a link to rebuild,
    // once the data module exists.
    bindGrid();
    if (LinkGridToDataSourceBindSourceDB1) LinkGridToDataSourceBindSourceDB1->rebuild();
}

void TwCmdCKalvo::refreshAndReselect(bool refreshDeliveryNoteLines) {
    db::Query& ds = list();
    // The key is captured before the refresh because reloading can move the current row to another
    // order.
    const std::optional<OrderKey> key = currentOrderKey();
    ds.refresh();
    if (key)
        if (const std::optional<int> row = findOrder(*key, ds.currentRow())) ds.setCurrentRow(*row);
    rebuildGrid();
    // The delivery-note lines are reloaded only when they are already open, so a closed detail
    // query is not opened as a side effect.
    if (refreshDeliveryNoteLines && dmKalvo->dsDocPozAvzCKalvo.isOpen())
        dmKalvo->dsDocPozAvzCKalvo.refresh();
}

namespace {

// Resolves the four key column indexes once. A missing field throws here, before any row is read.
struct KeyFields {
    int data, tip, nr, departament;
    explicit KeyFields(const db::Query& ds)
        : data(ds.fieldIndexOrThrow(QStringLiteral("data_doc"))),
          tip(ds.fieldIndexOrThrow(QStringLiteral("tip_doc"))),
          nr(ds.fieldIndexOrThrow(QStringLiteral("nr_doc"))),
          departament(ds.fieldIndexOrThrow(QStringLiteral("cod_partener_departament"))) {}
    TwCmdCKalvo::OrderKey at(const db::Query& ds, int row) const {
        // A key read from a row: the date as QDate and the type, number and department as strings,
        // compared later field by field.
        return {ds.valueAt(row, data).toDate(), ds.valueAt(row, tip).toString(),
                ds.valueAt(row, nr).toString(), ds.valueAt(row, departament).toString()};
    }
};

}  // namespace

std::optional<TwCmdCKalvo::OrderKey> TwCmdCKalvo::currentOrderKey() const {
    const db::Query& ds = list();
    // The closed, empty and no-current-row cases are tested before building KeyFields, so none of
    // them reaches the field lookups.
    if (!ds.isOpen() || ds.isEmpty() || ds.currentRow() < 0) return std::nullopt;
    return KeyFields(ds).at(ds, ds.currentRow());
}

std::vector<TwCmdCKalvo::OrderKey> TwCmdCKalvo::listedKeys() const {
    const db::Query& ds = list();
    const KeyFields fields(ds);
    std::vector<OrderKey> keys;
    // There is one key per listed row, so the vector is sized up front.
    keys.reserve(ds.recordCount());
    for (int r = 0; r < ds.recordCount(); ++r) keys.push_back(fields.at(ds, r));
    return keys;
}

std::optional<int> TwCmdCKalvo::findOrder(const OrderKey& key, int hint) const {
    const db::Query& ds = list();
    const KeyFields f(ds);
    // Number first: it tells rows apart soonest.
    const auto at = [&](int r) {
        return ds.valueAt(r, f.nr).toString() == key.nr &&
               ds.valueAt(r, f.data).toDate() == key.data &&
               ds.valueAt(r, f.tip).toString() == key.tip &&
               ds.valueAt(r, f.departament).toString() == key.departament;
    };
    // The hint is used only when it is in range and matches. Otherwise a scan from the first row
    // runs, and with duplicate keys the first match wins.
    if (hint >= 0 && hint < ds.recordCount() && at(hint)) return hint;
    for (int r = 0; r < ds.recordCount(); ++r)
        if (at(r)) return r;
    return std::nullopt;
}

void TwCmdCKalvo::showSuccess(const QString& text) {
    // The text is remembered so that dropSuccessText can tell a success message from any other
    // text on the label.
    successText_ = text;
    LabelStatusBar->setText(text);
}

void TwCmdCKalvo::dropSuccessText() {
    // The label is cleared only while it still shows this success text. Text set directly, such as
    // the home path, is left standing.
    if (!successText_.isEmpty() && LabelStatusBar->text() == successText_) LabelStatusBar->clear();
    successText_.clear();
}

void TwCmdCKalvo::runCommand(const std::function<void()>& handler) {
    try {
        // Any exception type is caught, the success text is dropped, and the exception is rethrown
        // as is for the caller's error handling.
        handler();
    } catch (...) {
        dropSuccessText();
        throw;
    }
}

// No separate flag exists: FormCreate and the two route handlers always set both buttons together,
// which keeps this reading true.
bool TwCmdCKalvo::routeFilterOn() const { return !ButtonFiltreazaRuta->isEnabled(); }

// ---- search ---------------------------------------------------------------------------------

void TwCmdCKalvo::search(const QString& codPartenerDepartament) {
    // Both dates are read first: a date typed only in part stops the search before anything
    // changes.
    const QDate start = DataIncep->date(), end = DataSf->date();
    // Parameters are set on every search, so a later refresh reuses the last search's range and
    // department.
    db::Query& ds = list();
    ds.setParam(QStringLiteral("pDataIncep"), start);
    ds.setParam(QStringLiteral("pDataSf"), end);
    // The customer name is fixed, so only the dates and the department vary between searches.
    ds.setParam(QStringLiteral("pPartener"), QString::fromLatin1(kPartener));
    ds.setParam(QStringLiteral("pCodPartenerDepartament"), codPartenerDepartament);
    // An open list is refreshed and its grid rebuilt. A closed one gets its grid link first, so
    // the rows that arrive on open are shown.
    if (ds.isOpen()) {
        ds.refresh();
        rebuildGrid();
    } else {
        bindGrid();
        ds.open();  // the grid fills through its link
    }
    // The number edits become usable only once the list actually opened.
    enableNumberFields(ds.isOpen());
}

// The two search buttons differ only in the department code passed to search.
void TwCmdCKalvo::ButtonCauta101Click() { search(QStringLiteral("101")); }

void TwCmdCKalvo::ButtonCauta102Click() { search(QStringLiteral("102")); }

// ---- route filter ---------------------------------------------------------------------------

void TwCmdCKalvo::ButtonFiltreazaRutaClick() {
    db::Query& ds = list();
    // While a number filter is active the list is already filtered, so the route filter refuses to
    // stack on top of it.
    if (ds.filtered())
        orders::fail(QStringLiteral(
            "Nu se poate filtra ruta atunci cand este activ unul din cele trei filtre, si anume: "
            "Nr. Comanda, Nr.Aviz, Nr.Factura!"));
    // With nothing listed there is no current route to filter on, so the command quietly does
    // nothing.
    if (!ds.isOpen() || ds.isEmpty()) return;
    // A null route cannot be written into a filter value, so the command stops with an error.
    if (ds.isNull(QStringLiteral("ruta")))
        orders::fail(QStringLiteral("Nu se filtreaza pe valoare null"));
    ds.setFilter(routeFilter(ds.asString(QStringLiteral("ruta"))));
    ds.setFiltered(true);
    // The generation dialog, when it exists, receives the route now filtered on.
    if (wKalvoDialogGenAvzC) wKalvoDialogGenAvzC->pRuta = ds.asString(QStringLiteral("ruta"));
    // Swapping the enabled buttons is what marks the route filter as on.
    ButtonFiltreazaRuta->setEnabled(false);
    ButtonDefiltreazaRuta->setEnabled(true);
    rebuildGrid();
}

void TwCmdCKalvo::ButtonDefiltreazaRutaClick() {
    db::Query& ds = list();
    // The expression is cleared as well as switched off, so a later number filter starts fresh.
    ds.setFilter(QString());
    ds.setFiltered(false);
    ButtonFiltreazaRuta->setEnabled(true);
    ButtonDefiltreazaRuta->setEnabled(false);
    // The number edits are re-enabled because the route filter no longer blocks them.
    enableNumberFields(true);
    rebuildGrid();
}

// ---- number filter --------------------------------------------------------------------------

void TwCmdCKalvo::EditFiltruGenChangeTracking() {
    // The number filter refuses while the route filter is on, so the two never combine.
    if (routeFilterOn())
        orders::fail(QStringLiteral(
            "Filtru ruta este activ, pentru a putea face filtru apasati butonul \"Defiltreaza "
            "ruta\"..."));
    db::Query& ds = list();
    const QString cmd = EditFiltruCmd->text();
    const QString aviz = EditFiltruAviz->text();
    const QString fact = EditFiltruFact->text();
    // With all three edits empty the list is simply unfiltered.
    if (cmd.isEmpty() && aviz.isEmpty() && fact.isEmpty()) {
        ds.setFiltered(false);  // the old expression stays stored, without effect
    } else {
        // Each field matches as a prefix. Example: cmd "12" with the others empty gives "nr_doc
        // like '12%' and nr_doc_avzc like '%' and nr_doc_factc like '%'".
        ds.setFilter(QStringLiteral("nr_doc like ") + db::quoteFilterValue(cmd + '%') +
                     QStringLiteral(" and nr_doc_avzc like ") + db::quoteFilterValue(aviz + '%') +
                     QStringLiteral(" and nr_doc_factc like ") + db::quoteFilterValue(fact + '%'));
        ds.setFiltered(true);
    }
    rebuildGrid();
}

// ---- the rest of this window's own commands ---------------------------------------------------

void TwCmdCKalvo::ButtonMenuClick() {
    // isHidden, not isVisible: the strip's own state, also while the window itself is hidden.
    LayoutMenu->setHidden(!LayoutMenu->isHidden());
}

// The home path is written directly, not through showSuccess, so a later failing command does not
// clear it.
void TwCmdCKalvo::ButtonHomePathClick() { LabelStatusBar->setText(sys::homePath()); }

// Each viewer button shows and raises its window only when that window exists; otherwise the click
// does nothing.
void TwCmdCKalvo::Button2Click() {
    if (wDocPozCmdC) {
        wDocPozCmdC->show();
        wDocPozCmdC->raise();
    }
}

void TwCmdCKalvo::Button3Click() {
    if (wDocPozAvzC) {
        wDocPozAvzC->show();
        wDocPozAvzC->raise();
    }
}

void TwCmdCKalvo::Button4Click() {
    if (wDocPozFactCI) {
        wDocPozFactCI->show();
        wDocPozFactCI->raise();
    }
}
