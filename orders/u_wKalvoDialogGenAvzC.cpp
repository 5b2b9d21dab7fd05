/*
 * Builds the route batch dialog: three delegate and vehicle fields, and a grid of the delegates
 * recently seen on the route, taken from the order data module. Each showing sets the caption from
 * pRuta, empties the fields and closes the delegate query. "Cauta delegati" then opens that query
 * for the fixed partner and the route, and "Selecteaza delegat" copies its current row into the
 * fields. "Genereaza avize" stores the three texts in the public fields and closes the dialog with
 * Ok only when they pass allOrNone; Cancel and Escape close it with Cancel.
 */
#include "orders/u_wKalvoDialogGenAvzC.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "orders/Fail.h"
#include "orders/u_dmKalvo.h"
#include "orders/u_wCmdCKalvo.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/GridLink.h"
#include "platform/ui/Modal.h"
#include "platform/ui/Placement.h"
#include "platform/ui/Style.h"

TwKalvoDialogGenAvzC* wKalvoDialogGenAvzC = nullptr;

namespace {

// The prompt is shown only while the field is empty, so the field itself names what it expects.
QLineEdit* edit(QWidget* parent, const char* name, const char* prompt) {
    auto* e = ui::named(new QLineEdit(parent), name);
    e->setPlaceholderText(QString::fromLatin1(prompt));
    return e;
}

}  // namespace

TwKalvoDialogGenAvzC::TwKalvoDialogGenAvzC(QWidget* parent)
    : ui::Form(QStringLiteral("wKalvoDialogGenAvzC"), parent) {
    setClientSize(640, 420);

    Layout1 = ui::named(new QWidget(this), "Layout1");
    LabelForma =
        ui::named(new QLabel(QStringLiteral("Genereaza avize pentru ruta"), Layout1), "LabelForma");
    ui::style::caption(LabelForma, 15);
    // A route comes from the data: shown as it is, never as markup.
    LabelForma->setTextFormat(Qt::PlainText);
    ButtonGenAvzC =
        ui::named(new QPushButton(QStringLiteral("Genereaza avize"), Layout1), "ButtonGenAvzC");
    ButtonCancel = ui::named(new QPushButton(QStringLiteral("Cancel"), Layout1), "ButtonCancel");
    // Only Cancel closes the dialog on its own; "Genereaza avize" ends it through
    // ButtonGenAvzCClick, after the check.
    ui::setButtonModalResult(ButtonCancel, ui::ModalResult::Cancel);
    setEscapeKey(EscapeKey::Closes);
    Edit1 = edit(Layout1, "Edit1", "Delegat Nume");
    Edit2 = edit(Layout1, "Edit2", "Transport Mijloc");
    Edit3 = edit(Layout1, "Edit3", "Transport Nr");

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(LabelForma, 1);
    titleRow->addWidget(ButtonGenAvzC);
    titleRow->addWidget(ButtonCancel);
    auto* edits = new QHBoxLayout;
    // The delegate's name gets the widest share of the row, in proportions of 5 to 2 to 3.
    edits->addWidget(Edit1, 5);
    edits->addWidget(Edit2, 2);
    edits->addWidget(Edit3, 3);
    auto* top = new QVBoxLayout(Layout1);
    top->setContentsMargins(6, 6, 6, 2);
    top->addLayout(titleRow);
    top->addLayout(edits);

    Layout2 = ui::named(new QWidget(this), "Layout2");
    ButtonCautaDelegati =
        ui::named(new QPushButton(QStringLiteral("Cauta delegati pe aceasta ruta"), Layout2),
                  "ButtonCautaDelegati");
    ButtonSelecteazaDelegat = ui::named(
        new QPushButton(QStringLiteral("Selecteaza delegat"), Layout2), "ButtonSelecteazaDelegat");
    StringGrid1 = ui::named(new QTableView(Layout2), "StringGrid1");
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonCautaDelegati);
    buttons->addWidget(ButtonSelecteazaDelegat);
    buttons->addStretch();
    auto* rest = new QVBoxLayout(Layout2);
    rest->setContentsMargins(6, 2, 6, 6);
    rest->addLayout(buttons);
    rest->addWidget(StringGrid1, 1);

    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    main->addWidget(Layout1);
    main->addWidget(Layout2, 1);

    ui::onClick(ButtonGenAvzC, [this] { ButtonGenAvzCClick(); });
    ui::onClick(ButtonCautaDelegati, [this] { ButtonCautaDelegatiClick(); });
    ui::onClick(ButtonSelecteazaDelegat, [this] { ButtonSelecteazaDelegatClick(); });
}

void TwKalvoDialogGenAvzC::bindGrid() {
    // The link is made only once, and not before the order data module exists; until then every
    // call returns here and the grid stays unlinked.
    if (LinkGridToDataSourceBindSourceDB1 || !dmKalvo) return;
    const QList<ui::ColumnSpec> columns{{"delegat_nume", "", 250, true},
                                        {"transport_mijloc", "", 110, true},
                                        {"transport_nr", "", 150, true}};
    LinkGridToDataSourceBindSourceDB1 =
        new ui::GridLink(StringGrid1, &dmKalvo->dsDelegatiRuta, columns, this);
    LinkGridToDataSourceBindSourceDB1->setObjectName(
        QStringLiteral("LinkGridToDataSourceBindSourceDB1"));
    LinkGridToDataSourceBindSourceDB1->setReadOnly(true);
    // The dialog widens as needed so the grid can show all three columns at their width.
    ui::widenFor(this, StringGrid1, LinkGridToDataSourceBindSourceDB1->widthForAllColumns());
}

void TwKalvoDialogGenAvzC::FormShow() {
    bindGrid();
    // The caption is rebuilt on every showing, because pRuta can change between runs.
    LabelForma->setText(QStringLiteral("Genereaza avize pentru ruta ") + pRuta);
    // The edits are emptied, but pDelegatNume and the other output fields keep their values from
    // the last press until the next press overwrites them.
    for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->clear();
    // The first keystrokes go to the delegate's name.
    Edit1->setFocus();
    // The delegates of an earlier route must not be offered for this one.
    if (dmKalvo) dmKalvo->dsDelegatiRuta.close();
}

void TwKalvoDialogGenAvzC::ButtonCautaDelegatiClick() {
    db::Query& ds = dmKalvo->dsDelegatiRuta;
    // The partner is the order window's constant and the route is pRuta, both set again on each
    // search. After FormShow has closed the query, the first search of a showing opens it and
    // later searches refresh it.
    ds.setParam(QStringLiteral("pPartener"), QString::fromLatin1(TwCmdCKalvo::kPartener));
    ds.setParam(QStringLiteral("pRuta"), pRuta);
    if (ds.isOpen())
        ds.refresh();
    else
        ds.open();
}

void TwKalvoDialogGenAvzC::ButtonSelecteazaDelegatClick() {
    const db::Query& ds = dmKalvo->dsDelegatiRuta;
    // Not searched yet, or nobody drove this route lately: nothing to copy.
    if (!ds.isOpen() || ds.isEmpty()) return;
    // The copy comes from the grid's current row; the texts can still be edited before the press.
    Edit1->setText(ds.asString(QStringLiteral("delegat_nume")));
    Edit2->setText(ds.asString(QStringLiteral("transport_mijloc")));
    Edit3->setText(ds.asString(QStringLiteral("transport_nr")));
}

bool TwKalvoDialogGenAvzC::allOrNone(const QString& a, const QString& b, const QString& c) {
    // Each non-empty text counts 1. "Ion", "", "" gives 1 and fails, while three texts or none
    // give 3 or 0 and pass. A field holding only spaces is not empty, so it counts as filled.
    const int filled = int(!a.isEmpty()) + int(!b.isEmpty()) + int(!c.isEmpty());
    return filled == 0 || filled == 3;
}

void TwKalvoDialogGenAvzC::ButtonGenAvzCClick() {
    // Stored before the test: a refused press still sets them.
    pDelegatNume = Edit1->text();
    pTransportMijloc = Edit2->text();
    pTransportNr = Edit3->text();
    // A mixed set goes to orders::fail with a message asking for all three fields or none of them.
    if (!allOrNone(pDelegatNume, pTransportMijloc, pTransportNr))
        orders::fail(QStringLiteral(
            "Pentru a putea genera avizele, cele trei campuri: \"Delegat Nume\", \"Transport "
            "Mijloc\", \"Transport Nr\", trebuie sa le completati integral sau sa nu le "
            "completati deloc!"));
    // This Ok result is what the caller reads; the three output fields already hold the typed
    // texts.
    ui::setModalResult(this, ui::ModalResult::Ok);
}
