#include "orders/u_wDocPozAvzC.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "orders/u_dmKalvo.h"
#include "platform/ui/ControlLink.h"
#include "platform/ui/ErrorBox.h"

TwDocPozAvzC* wDocPozAvzC = nullptr;

TwDocPozAvzC::TwDocPozAvzC(QWidget* parent)
    : DocPozWindow(QStringLiteral("wDocPozAvzC"), QStringLiteral("AVIZ"), 49, {"cant"}, parent) {
    Edit1 = new QLineEdit(Layout1);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    static_cast<QHBoxLayout*>(Layout1->layout())->addWidget(Edit1, 1);
    // Its designed place: the screen's left edge, 500 down from the top.
    move(0, 500);
}

db::Query* TwDocPozAvzC::lines() const { return dmKalvo ? &dmKalvo->dsDocPozAvzCKalvo : nullptr; }

void TwDocPozAvzC::bind() {
    DocPozWindow::bind();
    if (LinkControlToFieldpartener_punct_lucru || !dmKalvo) return;
    LinkControlToFieldpartener_punct_lucru = new ui::ControlLink(
        Edit1, &dmKalvo->dsDocAvzC_Kalvo, QStringLiteral("partener_punct_lucru"), this);
    // Connected after the link's own handler: the link has written the field when this runs.
    ui::connectGuarded(Edit1, &QLineEdit::editingFinished, this, [this] { Edit1Exit(); });
}

void TwDocPozAvzC::Edit1Exit() {
    // A changed work point is written to the delivery note at once, like an edited line.
    db::Query& header = dmKalvo->dsDocAvzC_Kalvo;
    if (!header.editing()) return;
    try {
        header.post();
    } catch (...) {
        header.cancel();
        throw;
    }
}

void TwDocPozAvzC::FormShow() {
    bind();
    refreshOrOpen({&dmKalvo->dsDocAvzC_Kalvo, &dmKalvo->dsDocPozAvzCKalvo});
}

void TwDocPozAvzC::FormClose() {
    postAndClose({&dmKalvo->dsDocAvzC_Kalvo, &dmKalvo->dsDocPozAvzCKalvo});
}
