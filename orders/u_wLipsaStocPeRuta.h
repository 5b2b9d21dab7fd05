#pragma once
// The stock-shortage window of a route batch.

#include "platform/ui/Form.h"

class TwLipsaStocPeRuta : public ui::Form {
    Q_OBJECT
  public:
    explicit TwLipsaStocPeRuta(QWidget* parent = nullptr);
};

extern TwLipsaStocPeRuta* wLipsaStocPeRuta;
