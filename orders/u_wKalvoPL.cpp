/*
 * Builds the work point window for the fixed partner. A grid and three detail edits are bound to
 * one query of the order data module, with a navigator limited to moving, posting, cancelling and
 * refreshing. The two filter edits rebuild a single prefix filter from both texts on every
 * keystroke. The route button first commits open edits, then opens the route window modally in
 * select mode, and writes the chosen route into the current row's "ruta" without posting it.
 * Binding happens once, as soon as the data module exists.
 */
#include "orders/u_wKalvoPL.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "orders/u_dmKalvo.h"
#include "orders/u_wKalvoRute.h"
#include "platform/db/Filter.h"
#include "platform/ui/ControlLink.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/GridLink.h"
#include "platform/ui/Navigator.h"
#include "platform/ui/OpenEdits.h"
#include "platform/ui/Style.h"

TwKalvoPL* wKalvoPL = nullptr;

namespace {

QLabel* label(QWidget* parent, const char* name, const char* text) {
    // Captions are read as UTF-8, so the text can hold non-ASCII letters.
    return ui::named(new QLabel(QString::fromUtf8(text), parent), name);
}

QLineEdit* filterEdit(QWidget* parent, const char* name) {
    auto* e = ui::named(new QLineEdit(parent), name);
    e->setPlaceholderText(QStringLiteral("Filter"));
    // The clear button empties the field and emits textChanged, which removes that part of the
    // filter.
    e->setClearButtonEnabled(true);
    return e;
}

}  // namespace

TwKalvoPL::TwKalvoPL(QWidget* parent) : ui::Form(QStringLiteral("wKalvoPL"), parent) {
    setClientSize(984, 537);

    Layout1 = ui::named(new QWidget(this), "Layout1");
    Layout1->setFixedHeight(73);
    Label1 = label(Layout1, "Label1", "Puncte de lucru Kalvo");
    ui::style::caption(Label1, 15);
    Label5 = label(Layout1, "Label5", "Filtreaza punctul de lucru");
    Edit4 = filterEdit(Layout1, "Edit4");
    Label6 = label(Layout1, "Label6", "Filtreaza localitatea");
    Edit5 = filterEdit(Layout1, "Edit5");
    auto* top = new QGridLayout(Layout1);
    top->setContentsMargins(8, 4, 8, 4);
    top->setHorizontalSpacing(12);
    top->addWidget(Label1, 0, 0, 2, 1, Qt::AlignVCenter);
    top->addWidget(Label5, 0, 1);
    top->addWidget(Edit4, 1, 1);
    top->addWidget(Label6, 0, 2);
    top->addWidget(Edit5, 1, 2);
    top->setColumnMinimumWidth(1, 240);
    top->setColumnMinimumWidth(2, 200);
    top->setColumnStretch(3, 1);

    Layout2 = ui::named(new QWidget(this), "Layout2");
    StringGrid1 = ui::named(new QTableView(Layout2), "StringGrid1");
    auto* gridArea = new QVBoxLayout(Layout2);
    gridArea->setContentsMargins(0, 0, 0, 0);
    gridArea->addWidget(StringGrid1);

    Layout3 = ui::named(new QWidget(this), "Layout3");
    Layout3->setFixedHeight(65);
    Label2 = label(Layout3, "Label2", "Partener Punct Lucru");
    Edit1 = ui::named(new QLineEdit(Layout3), "Edit1");
    // The work point's name is only shown here, while the code and the route can be edited.
    Edit1->setReadOnly(true);
    Label4 = label(Layout3, "Label4", "Cod Partener Punct Lucru");
    Edit2 = ui::named(new QLineEdit(Layout3), "Edit2");
    Label3 = label(Layout3, "Label3", "Ruta");
    EditRuta = ui::named(new QLineEdit(Layout3), "EditRuta");
    Button1 = ui::named(new QToolButton(Layout3), "Button1");
    Button1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    Button1->setToolTip(QStringLiteral("Ruta"));
    Button1->setAutoRaise(true);
    BindNavigator1 = ui::named(new ui::Navigator(Layout3), "BindNavigator1");
    // There are no insert or delete buttons, so rows are only browsed, edited, posted, cancelled
    // or refreshed here.
    BindNavigator1->setVisibleButtons(
        {ui::NavButton::First, ui::NavButton::Prior, ui::NavButton::Next, ui::NavButton::Last,
         ui::NavButton::Post, ui::NavButton::Cancel, ui::NavButton::Refresh});
    auto* bottom = new QGridLayout(Layout3);
    bottom->setContentsMargins(8, 4, 8, 4);
    bottom->setHorizontalSpacing(8);
    bottom->addWidget(Label2, 0, 0);
    bottom->addWidget(Edit1, 1, 0);
    bottom->addWidget(Label4, 0, 1);
    bottom->addWidget(Edit2, 1, 1);
    bottom->addWidget(Label3, 0, 2);
    auto* routeRow = new QHBoxLayout;
    routeRow->setSpacing(2);
    routeRow->addWidget(EditRuta, 1);
    routeRow->addWidget(Button1);
    bottom->addLayout(routeRow, 1, 2);
    bottom->addWidget(BindNavigator1, 1, 3);
    bottom->setColumnStretch(0, 3);
    bottom->setColumnStretch(1, 2);
    bottom->setColumnStretch(2, 2);
    bottom->setColumnStretch(3, 2);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(Layout1);
    main->addWidget(Layout2, 1);
    main->addWidget(Layout3);

    // Both edits feed one handler, which always reads both texts, so neither filter drops the
    // other.
    for (QLineEdit* e : {Edit4, Edit5})
        ui::connectGuarded(e, &QLineEdit::textChanged, this, [this] { Edit4ChangeTracking(); });
    ui::onClick(Button1, [this] { Button1Click(); });

    // When the data module does not exist yet, this does nothing, and FormShow binds on the first
    // showing.
    bind();
}

void TwKalvoPL::bind() {
    // The links are made only once; later calls, or calls made before the data module exists,
    // return here.
    if (LinkGridToDataSourceBindSourceDB1 || !dmKalvo) return;
    db::Query* ds = &dmKalvo->dsPartPctLucruKalvo;
    const QList<ui::ColumnSpec> columns{
        {"partener_punct_lucru", "", 300, true},
        {"localit_punct_lucru", "", 150, true},
        {"gln_pl", "", 100, true},
        {"cod_partener_punct_lucru", "", 150, true},
        {"ruta", "", 100, true},
        {"adresa_punct_lucru", "", 300, true},
        {"discontinued", "", 100, true},
        {"cod_fiscal_partener_punct_lucru", "", 180, true},
    };
    QList<ui::ColumnSpec> fitted = columns;
    // A GLN has 13 digits: the column shows it whole (designed widths are scaled to the font).
    const int gln = StringGrid1->fontMetrics().horizontalAdvance(QString(13, '0')) + 12;
    fitted[2].width =
        std::max(fitted[2].width, int(std::ceil(gln / ui::GridLink::designScale(StringGrid1))));
    LinkGridToDataSourceBindSourceDB1 = new ui::GridLink(StringGrid1, ds, fitted, this);
    LinkGridToDataSourceBindSourceDB1->setObjectName(
        QStringLiteral("LinkGridToDataSourceBindSourceDB1"));
    LinkControlToField1 =
        new ui::ControlLink(Edit1, ds, QStringLiteral("partener_punct_lucru"), this);
    LinkControlToField2 =
        new ui::ControlLink(Edit2, ds, QStringLiteral("cod_partener_punct_lucru"), this);
    LinkControlToField3 = new ui::ControlLink(EditRuta, ds, QStringLiteral("ruta"), this);
    LinkControlToField1->setObjectName(QStringLiteral("LinkControlToField1"));
    LinkControlToField2->setObjectName(QStringLiteral("LinkControlToField2"));
    LinkControlToField3->setObjectName(QStringLiteral("LinkControlToField3"));
    // The navigator works on the same query, so its moves and posts act on the row the grid and
    // the edits show.
    BindNavigator1->setDataset(ds);
}

void TwKalvoPL::FormShow() {
    bind();
    db::Query& ds = dmKalvo->dsPartPctLucruKalvo;
    // The partner is set again before each refresh or open, so the list always holds only that
    // partner's work points.
    ds.setParam(QStringLiteral("pPartener"), QString::fromLatin1(kPartener));
    if (ds.isOpen())
        ds.refresh();
    else
        ds.open();
}

void TwKalvoPL::Edit4ChangeTracking() {
    bind();
    db::Query& ds = dmKalvo->dsPartPctLucruKalvo;
    const QString name = Edit4->text();
    const QString locality = Edit5->text();
    // When both texts are empty, filtering is switched off rather than set to a bare "*" match.
    if (name.isEmpty() && locality.isEmpty()) {
        ds.setFiltered(false);  // the old expression stays stored, without effect
    } else {
        // A trailing "*" makes "=" a prefix match; the query ignores case.
        ds.setFilter(QStringLiteral("partener_punct_lucru = ") +
                     db::quoteFilterValue(name + QLatin1Char('*')) +
                     QStringLiteral(" and localit_punct_lucru = ") +
                     db::quoteFilterValue(locality + QLatin1Char('*')));
        ds.setFiltered(true);
    }
    // The grid link is cycled on both paths, so clearing the filter reaches the grid just as
    // setting it does.
    LinkGridToDataSourceBindSourceDB1->setActive(false);
    LinkGridToDataSourceBindSourceDB1->setActive(true);
}

void TwKalvoPL::Button1Click() {
    // The code typed a moment ago belongs to the row the chosen route goes into.
    if (dmKalvo && !ui::commitOpenEdits(&dmKalvo->dsPartPctLucruKalvo)) return;
    // Select mode: the caller sets all three settings before it shows the window.
    wKalvoRute->BindNavigator1->setVisible(false);
    wKalvoRute->ButtonSelecteaza->setVisible(true);
    wKalvoRute->setStringGrid1ReadOnly(true);
    // The window is modal, and its result comes back through the callback to
    // wKalvoRuteModalResult.
    ui::showModal(wKalvoRute, [this](ui::ModalResult result) { wKalvoRuteModalResult(result); });
}

void TwKalvoPL::wKalvoRuteModalResult(ui::ModalResult result) {
    // Any result other than Ok leaves the row untouched.
    if (result != ui::ModalResult::Ok) return;
    db::Query& ds = dmKalvo->dsPartPctLucruKalvo;
    ds.edit();  // stays in edit mode when already editing; a new row when there is none
    // No route row gives empty text, which the query writes as null. Nothing is posted here.
    ds.setValue(QStringLiteral("ruta"), dmKalvo->dsRuta.asString(QStringLiteral("ruta")));
}
