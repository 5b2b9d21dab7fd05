#pragma once
// The lines of the current order ("Pozitii comanda"), every column editable.

#include "orders/DocPozWindow.h"

class TwDocPozCmdC : public DocPozWindow {
    Q_OBJECT
  public:
    explicit TwDocPozCmdC(QWidget* parent = nullptr);

  protected:
    db::Query* lines() const override;
    void FormShow() override;
    void FormClose() override;
};

extern TwDocPozCmdC* wDocPozCmdC;
