#pragma once
// The confirmation dialog "Sigur ?": shown modally by the commands that must not run by
// accident; they go on only when it closes with OK.

#include "platform/ui/Form.h"

class QLabel;
class QPushButton;

class TwEstiSigur : public ui::Form {
    Q_OBJECT
  public:
    explicit TwEstiSigur(QWidget* parent = nullptr);

    QLabel* Label1;
    QPushButton* ButtonCancel;
    QPushButton* ButtonOK;

    // Shows the dialog modally (through the modal runner); true only when it closed with OK.
    bool confirmed();

  protected:
    void FormShow() override;
};

extern TwEstiSigur* wEstiSigur;
