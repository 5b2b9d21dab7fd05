#include "orders/u_wEstiSigur.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/ui/Modal.h"
#include "platform/ui/Style.h"

TwEstiSigur* wEstiSigur = nullptr;

TwEstiSigur::TwEstiSigur(QWidget* parent) : ui::Form(QStringLiteral("wEstiSigur"), parent) {
    setClientSize(304, 129);

    Label1 = new QLabel(QStringLiteral("Sigur ?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    ui::style::caption(Label1, 16);

    ButtonCancel = new QPushButton(QStringLiteral("Cancel"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ui::setButtonModalResult(ButtonCancel, ui::ModalResult::Cancel);
    ui::setButtonModalResult(ButtonOK, ui::ModalResult::Ok);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(ButtonCancel);
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1, 0, Qt::AlignLeft | Qt::AlignTop);
    layout->addStretch();
    layout->addLayout(buttons);
}

void TwEstiSigur::FormShow() {
    // The safe answer is the one a stray Enter gives.
    ButtonCancel->setFocus();
}

bool TwEstiSigur::confirmed() { return ui::modal().showModal(this) == ui::ModalResult::Ok; }
