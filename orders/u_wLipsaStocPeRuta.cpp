#include "orders/u_wLipsaStocPeRuta.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "orders/u_dmKalvo.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/GridLink.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Placement.h"
#include "platform/ui/Style.h"

TwLipsaStocPeRuta* wLipsaStocPeRuta = nullptr;

TwLipsaStocPeRuta::TwLipsaStocPeRuta(QWidget* parent)
    : ui::Form(QStringLiteral("wLipsaStocPeRuta"), parent) {
    setClientSize(840, 480);

    Layout1 = ui::named(new QWidget(this), "Layout1");
    Label1 = ui::named(new QLabel(QStringLiteral("Lipsa stoc pe cod departament si ruta"), Layout1),
                       "Label1");
    ui::style::caption(Label1, 15);
    // Department and route come from the data: shown as they are, never as markup.
    Label1->setTextFormat(Qt::PlainText);
    auto* top = new QHBoxLayout(Layout1);
    top->setContentsMargins(6, 6, 6, 6);
    top->addWidget(Label1, 1);

    Layout2 = ui::named(new QWidget(this), "Layout2");
    StringGrid1 = ui::named(new QTableView(Layout2), "StringGrid1");
    auto* middle = new QVBoxLayout(Layout2);
    middle->setContentsMargins(0, 0, 0, 0);
    middle->addWidget(StringGrid1);

    Layout3 = ui::named(new QWidget(this), "Layout3");
    ButtonCancel = ui::named(new QPushButton(QStringLiteral("Cancel"), Layout3), "ButtonCancel");
    ButtonMergiMaiDeparte = ui::named(new QPushButton(QStringLiteral("Mergi mai departe"), Layout3),
                                      "ButtonMergiMaiDeparte");
    ui::setButtonModalResult(ButtonCancel, ui::ModalResult::Cancel);
    ui::setButtonModalResult(ButtonMergiMaiDeparte, ui::ModalResult::Ok);
    // Enter and Escape cancel: going on must be chosen.
    setDefaultButton(ButtonCancel);
    setEscapeKey(EscapeKey::Closes);
    auto* bottom = new QHBoxLayout(Layout3);
    bottom->setContentsMargins(6, 6, 6, 6);
    bottom->addStretch();
    bottom->addWidget(ButtonCancel);
    bottom->addWidget(ButtonMergiMaiDeparte);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(Layout1);
    main->addWidget(Layout2, 1);
    main->addWidget(Layout3);

    ui::onClick(ButtonMergiMaiDeparte, [this] { ButtonMergiMaiDeparteClick(); });

    bindGrid();
}

void TwLipsaStocPeRuta::bindGrid() {
    if (LinkGridToDataSourceBindSourceDB1 || !dmKalvo) return;
    const QList<ui::ColumnSpec> columns{{"articol", "", 400, true},
                                        {"magazie_sursa", "magazie", 55, true},
                                        {"cant_nec", "cantNecesara", 90, true},
                                        {"cant_disp", "cantDisponibila", 90, true},
                                        {"cant_lipsa", "cantLipsa", 90, true}};
    LinkGridToDataSourceBindSourceDB1 =
        new ui::GridLink(StringGrid1, &dmKalvo->dsLipsaStocPeRuta, columns, this);
    LinkGridToDataSourceBindSourceDB1->setObjectName(
        QStringLiteral("LinkGridToDataSourceBindSourceDB1"));
    LinkGridToDataSourceBindSourceDB1->setReadOnly(true);
    // The window was designed to show need, stock and shortage side by side: at a wider font it
    // grows as much as its columns do.
    ui::widenFor(this, StringGrid1, LinkGridToDataSourceBindSourceDB1->widthForAllColumns());
}

void TwLipsaStocPeRuta::FormShow() {
    // Each showing starts on "Cancel", whatever was pressed at the last one.
    ButtonCancel->setFocus();
    if (!loadedForShowing_) loadShortage();
    loadedForShowing_ = false;
}

void TwLipsaStocPeRuta::loadShortage() {
    bindGrid();
    loadedForShowing_ = false;
    db::Query& ds = dmKalvo->dsLipsaStocPeRuta;
    ds.setParam(QStringLiteral("pDataIncep"), pDataIncep);
    ds.setParam(QStringLiteral("pDataSf"), pDataSf);
    ds.setParam(QStringLiteral("pPartener"), pPartener);
    ds.setParam(QStringLiteral("pCodPartenerDepartament"), pCodPartenerDepartament);
    ds.setParam(QStringLiteral("pRuta"), pRuta);
    try {
        if (ds.isOpen())
            ds.refresh();
        else
            ds.open();
    } catch (...) {
        // Neither the rows nor the title of the previous route may stand for this one.
        ds.close();
        Label1->setText(QStringLiteral("Lipsa stoc pe cod departament si ruta"));
        throw;
    }
    Label1->setText((ds.isEmpty() ? QStringLiteral("Stoc suficient la codDepartament = ")
                                  : QStringLiteral("Lipsa stoc la codDepartament = ")) +
                    pCodPartenerDepartament + QStringLiteral(", ruta = ") + pRuta);
    loadedForShowing_ = true;
}

// The button's modal result closes the window with OK; nothing else to do.
void TwLipsaStocPeRuta::ButtonMergiMaiDeparteClick() {}
