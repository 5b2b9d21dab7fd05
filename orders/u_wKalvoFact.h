#pragma once
// The invoices window: the customer's invoices of a period with the total per department.

#include "platform/ui/Form.h"

class TwKalvoFact : public ui::Form {
    Q_OBJECT
  public:
    explicit TwKalvoFact(QWidget* parent = nullptr);
};

extern TwKalvoFact* wKalvoFact;
