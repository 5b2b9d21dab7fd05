#pragma once
// The dataset filter dialog: filters the dataset behind a caller's grid by one column at a time
// and remembers each caller's last filter for the run. Non-modal.

#include "platform/ui/Form.h"

class QAbstractButton;
class QLabel;

namespace ui {
class GridLink;
}

class TmFilterDs : public ui::Form {
    Q_OBJECT
  public:
    explicit TmFilterDs(QWidget* parent = nullptr);

    // Set by the caller before it shows the dialog.
    QAbstractButton* b = nullptr;   // its button: the names up its parents form the caller key
    ui::GridLink* lk = nullptr;     // the link between its grid and the dataset to filter
    QLabel* LabelFilter = nullptr;  // its label that shows the filter text
};

extern TmFilterDs* mFilterDs;
