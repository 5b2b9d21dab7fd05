#include "orders/u_wKalvoDialogGenAvzC.h"

TwKalvoDialogGenAvzC* wKalvoDialogGenAvzC = nullptr;

TwKalvoDialogGenAvzC::TwKalvoDialogGenAvzC(QWidget* parent)
    : ui::Form(QStringLiteral("wKalvoDialogGenAvzC"), parent) {}
