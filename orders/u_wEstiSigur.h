#pragma once
// The confirmation dialog "Sigur ?": shown modally by the commands that must not run by
// accident; they go on only when it closes with OK. It opens centred on the window that asks.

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

    // Shows the dialog modally (through the modal runner), centred on the active window; true
    // only when it closed with OK.
    bool confirmed();
    // Places the dialog over the middle of owner, inside owner's screen.
    void centreOn(const QWidget* owner);

  protected:
    void FormShow() override;
};

extern TwEstiSigur* wEstiSigur;
