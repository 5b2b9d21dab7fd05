#pragma once
// The routes window: browse mode from the menu, select mode from the work-points window.

#include "platform/ui/Form.h"

class TwKalvoRute : public ui::Form {
    Q_OBJECT
  public:
    explicit TwKalvoRute(QWidget* parent = nullptr);
};

extern TwKalvoRute* wKalvoRute;
