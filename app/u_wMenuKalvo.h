#pragma once
// The main window: a login strip until a sign-in succeeds, then for the rest of the run the
// company, the operator and the four buttons that open the working windows.

#include "platform/ui/Form.h"
#include "platform/ui/Modal.h"

class QLabel;
class QPushButton;
class QWidget;

class TwMenuKalvo : public ui::Form {
    Q_OBJECT
  public:
    explicit TwMenuKalvo(QWidget* parent = nullptr);

    QWidget* Layout1Login;
    QPushButton* Button1;  // "Login"
    QLabel* Label1;        // the version label
    QWidget* Layout2Meniu;
    QLabel* LabelCompany;
    QLabel* LabelUserName;
    QPushButton* Button2;  // " Comenzi Kalvo"
    QPushButton* Button3;  // "Rute"
    QPushButton* Button4;  // "Puncte de lucru Kalvo"
    QPushButton* Button5;  // "Facturi"

    static constexpr const char* kVersionText = "wKalvo  v.2024-06-13 11:10";

    void FormCreate();
    void Button1Click();
    void mLoginModalResult(ui::ModalResult result);
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
};

extern TwMenuKalvo* wMenuKalvo;
