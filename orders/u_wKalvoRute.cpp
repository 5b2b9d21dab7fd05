/*
 * Builds the routes window: a caption, a navigator, a "Selecteaza" button that closes with an OK
 * modal result, and a grid over the order data module's routes query. The grid link and the
 * navigator's dataset are set once the data module exists, either in the constructor or at the
 * first show. The grid's read-only setting is kept in gridReadOnly_, so a caller may set it before
 * the link exists. Each show refreshes the routes query, or opens it the first time.
 */
#include "orders/u_wKalvoRute.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "orders/u_dmKalvo.h"
#include "platform/ui/GridLink.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Navigator.h"
#include "platform/ui/Placement.h"
#include "platform/ui/Style.h"

TwKalvoRute* wKalvoRute = nullptr;

TwKalvoRute::TwKalvoRute(QWidget* parent) : ui::Form(QStringLiteral("wKalvoRute"), parent) {
    setClientSize(704, 485);

    Layout1 = new QWidget(this);
    Layout1->setObjectName(QStringLiteral("Layout1"));
    Layout1->setFixedHeight(65);
    auto* top = new QHBoxLayout(Layout1);
    top->setContentsMargins(8, 4, 8, 4);
    Label1 = new QLabel(QStringLiteral("Rute"), Layout1);
    Label1->setObjectName(QStringLiteral("Label1"));
    ui::style::caption(Label1, 15);
    BindNavigator1 = new ui::Navigator(Layout1);
    BindNavigator1->setObjectName(QStringLiteral("BindNavigator1"));
    ButtonSelecteaza = new QPushButton(QStringLiteral("Selecteaza"), Layout1);
    ButtonSelecteaza->setObjectName(QStringLiteral("ButtonSelecteaza"));
    ui::setButtonModalResult(ButtonSelecteaza, ui::ModalResult::Ok);
    // Select mode: Enter chooses the current route, Escape is the close box. In browse mode the
    // button is hidden and the window is not modal, so neither key does anything here.
    setDefaultButton(ButtonSelecteaza);
    setEscapeKey(EscapeKey::ClosesWhenModal);
    top->addWidget(Label1);
    top->addSpacing(16);
    top->addWidget(BindNavigator1);
    top->addStretch(1);
    top->addWidget(ButtonSelecteaza);

    Layout2 = new QWidget(this);
    Layout2->setObjectName(QStringLiteral("Layout2"));
    StringGrid1 = new QTableView(Layout2);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    auto* gridArea = new QVBoxLayout(Layout2);
    gridArea->setContentsMargins(0, 0, 0, 0);
    gridArea->addWidget(StringGrid1);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(Layout1);
    main->addWidget(Layout2, 1);

    bindGrid();
}

void TwKalvoRute::bindGrid() {
    // Makes the link at most once. If the data module does not exist yet, nothing is bound, and
    // FormShow tries again.
    if (LinkGridToDataSourceBindSourceDB1 || !dmKalvo) return;
    const QList<ui::ColumnSpec> columns{
        {"ruta", "", 300, false, false},
        {"den_ruta", "denRuta", 300, false, false},
        {"discontinued", "", 80, false, true},
    };
    LinkGridToDataSourceBindSourceDB1 =
        new ui::GridLink(StringGrid1, &dmKalvo->dsRuta, columns, this);
    LinkGridToDataSourceBindSourceDB1->setObjectName(
        QStringLiteral("LinkGridToDataSourceBindSourceDB1"));
    // Applies any read-only setting a caller chose before the link existed, such as select mode
    // set before the first show.
    LinkGridToDataSourceBindSourceDB1->setReadOnly(gridReadOnly_);
    // Designed to show its three columns side by side; at a wider font it grows with them.
    ui::widenFor(this, StringGrid1, LinkGridToDataSourceBindSourceDB1->widthForAllColumns());
    BindNavigator1->setDataset(&dmKalvo->dsRuta);
}

void TwKalvoRute::setStringGrid1ReadOnly(bool on) {
    // Kept in gridReadOnly_ even when there is no link yet, so that bindGrid applies it when it
    // makes one.
    gridReadOnly_ = on;
    if (LinkGridToDataSourceBindSourceDB1) LinkGridToDataSourceBindSourceDB1->setReadOnly(on);
}

void TwKalvoRute::FormShow() {
    bindGrid();
    db::Query& ds = dmKalvo->dsRuta;
    // An open query is refreshed so that routes changed since the last showing appear. It is
    // opened only the first time.
    if (ds.isOpen())
        ds.refresh();
    else
        ds.open();
}
