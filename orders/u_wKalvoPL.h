#pragma once
// The work-points window: the customer's stores, filtered by name and locality.

#include "platform/ui/Form.h"

class TwKalvoPL : public ui::Form {
    Q_OBJECT
  public:
    explicit TwKalvoPL(QWidget* parent = nullptr);
};

extern TwKalvoPL* wKalvoPL;
