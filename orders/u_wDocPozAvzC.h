#pragma once
// The current order's delivery note ("AVZ"): its work point, editable, and its lines, of which
// only the quantity accepts edits.

#include "orders/DocPozWindow.h"

class QLineEdit;

namespace ui {
class ControlLink;
}

class TwDocPozAvzC : public DocPozWindow {
    Q_OBJECT
  public:
    explicit TwDocPozAvzC(QWidget* parent = nullptr);

    QLineEdit* Edit1;
    // The work-point field's link to the delivery note's header (made with the grid's).
    ui::ControlLink* LinkControlToFieldpartener_punct_lucru = nullptr;

  protected:
    db::Query* lines() const override;
    void bind() override;
    void FormShow() override;
    void FormClose() override;

  private:
    void Edit1Exit();
};

extern TwDocPozAvzC* wDocPozAvzC;
