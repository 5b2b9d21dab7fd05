#include "documents/u_fmxProcedures.h"

TfmxProcedures* fmxProcedures = nullptr;

TfmxProcedures::TfmxProcedures(QWidget* parent)
    : ui::Form(QStringLiteral("fmxProcedures"), parent) {}
