#include "orders/u_wKalvoPL.h"

TwKalvoPL* wKalvoPL = nullptr;

TwKalvoPL::TwKalvoPL(QWidget* parent) : ui::Form(QStringLiteral("wKalvoPL"), parent) {}
