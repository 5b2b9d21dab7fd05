#include "orders/u_wLipsaStocPeRuta.h"

TwLipsaStocPeRuta* wLipsaStocPeRuta = nullptr;

TwLipsaStocPeRuta::TwLipsaStocPeRuta(QWidget* parent)
    : ui::Form(QStringLiteral("wLipsaStocPeRuta"), parent) {}
