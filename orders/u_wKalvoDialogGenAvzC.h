#pragma once
// The delivery-notes dialog: delegate and vehicle of a route batch.

#include "platform/ui/Form.h"

class TwKalvoDialogGenAvzC : public ui::Form {
    Q_OBJECT
  public:
    explicit TwKalvoDialogGenAvzC(QWidget* parent = nullptr);
};

extern TwKalvoDialogGenAvzC* wKalvoDialogGenAvzC;
