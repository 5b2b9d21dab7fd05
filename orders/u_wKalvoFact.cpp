#include "orders/u_wKalvoFact.h"

TwKalvoFact* wKalvoFact = nullptr;

TwKalvoFact::TwKalvoFact(QWidget* parent) : ui::Form(QStringLiteral("wKalvoFact"), parent) {}
