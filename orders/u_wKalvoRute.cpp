#include "orders/u_wKalvoRute.h"

TwKalvoRute* wKalvoRute = nullptr;

TwKalvoRute::TwKalvoRute(QWidget* parent) : ui::Form(QStringLiteral("wKalvoRute"), parent) {}
