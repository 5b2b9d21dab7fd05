#include "filter/u_mFilterDs.h"

TmFilterDs* mFilterDs = nullptr;

TmFilterDs::TmFilterDs(QWidget* parent) : ui::Form(QStringLiteral("mFilterDs"), parent) {}
