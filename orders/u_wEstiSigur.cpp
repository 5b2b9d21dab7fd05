/*
 * Builds the "Sigur ?" box: a caption above a Cancel button and an OK button, each of which closes
 * the box with its own modal result. confirmed first places the box over the active window through
 * centreOn, then runs it modally, and treats only an Ok result as consent. FormShow puts the focus
 * on Cancel every time the box is shown.
 */
#include "orders/u_wEstiSigur.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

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
    // Enter presses the focused button; Escape is the close box, Cancel.
    setEscapeKey(EscapeKey::Closes);

    // Cancel sits at the left and OK at the right, with the stretch pushing them apart.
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

void TwEstiSigur::centreOn(const QWidget* owner) {
    // With no owner, with the box itself or with a hidden owner there is nothing to centre on, so
    // the box keeps its last position.
    if (!owner || owner == this || !owner->isVisible()) return;
    // The frame this box will get, estimated from the owner's own frame.
    const QSize decoration = owner->frameGeometry().size() - owner->geometry().size();
    const QSize frame = size() + decoration;
    QRect box(QPoint(0, 0), frame);
    box.moveCenter(owner->frameGeometry().center());
    if (const QScreen* screen = owner->screen()) {
        const QRect area = screen->availableGeometry();
        // The position is clamped so the whole frame stays on the owner's screen. With an area
        // from 0 to 1919 and a 320-wide frame, the left edge can go no further than 1600. The max
        // keeps the upper bound from falling below the lower one when the frame is wider than the
        // area, which std::clamp requires; the box then sits at the area's left or top edge.
        box.moveLeft(std::clamp(box.left(), area.left(),
                                std::max(area.left(), area.right() - frame.width() + 1)));
        box.moveTop(std::clamp(box.top(), area.top(),
                               std::max(area.top(), area.bottom() - frame.height() + 1)));
    }
    move(box.topLeft());
}

bool TwEstiSigur::confirmed() {
    // The question belongs to the window whose command asks it.
    centreOn(QApplication::activeWindow());
    // Cancel, Escape or any other close gives a result other than Ok, and so gives false.
    return ui::modal().showModal(this) == ui::ModalResult::Ok;
}
