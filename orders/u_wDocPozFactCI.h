#pragma once
// The lines of the current order's invoice ("Pozitii factura"), read-only.

#include "orders/DocPozWindow.h"

class TwDocPozFactCI : public DocPozWindow {
    Q_OBJECT
  public:
    explicit TwDocPozFactCI(QWidget* parent = nullptr);

  protected:
    db::Query* lines() const override;
    void FormShow() override;
    void FormClose() override;
};

extern TwDocPozFactCI* wDocPozFactCI;
