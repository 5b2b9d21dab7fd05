#pragma once
// The work-points window: the customer's stores, filtered by the beginning of their name and
// locality; the current store's code and route are edited in the bottom strip (the route typed,
// or chosen in the routes window) and saved or dropped with the navigator.

#include "platform/ui/Form.h"
#include "platform/ui/Modal.h"

class QLabel;
class QLineEdit;
class QTableView;
class QToolButton;
class QWidget;

namespace ui {
class ControlLink;
class GridLink;
class Navigator;
}  // namespace ui

class TwKalvoPL : public ui::Form {
    Q_OBJECT
  public:
    explicit TwKalvoPL(QWidget* parent = nullptr);

    static constexpr const char* kPartener = "KALVO MARKET SRL";

    // ---- title and the two filter edits -------------------------------------------------------
    QWidget* Layout1;
    QLabel* Label1;
    QLabel* Label5;
    QLineEdit* Edit4;  // beginning of the work point's name
    QLabel* Label6;
    QLineEdit* Edit5;  // beginning of its locality

    // ---- the work points ----------------------------------------------------------------------
    QWidget* Layout2;
    QTableView* StringGrid1;
    ui::GridLink* LinkGridToDataSourceBindSourceDB1 = nullptr;

    // ---- the current work point's editable values and the navigator --------------------------
    QWidget* Layout3;
    QLabel* Label2;
    QLineEdit* Edit1;  // partener_punct_lucru, read-only
    QLabel* Label4;
    QLineEdit* Edit2;  // cod_partener_punct_lucru
    QLabel* Label3;
    QLineEdit* EditRuta;   // ruta
    QToolButton* Button1;  // choose the route in the routes window
    ui::Navigator* BindNavigator1;
    ui::ControlLink* LinkControlToField1 = nullptr;
    ui::ControlLink* LinkControlToField2 = nullptr;
    ui::ControlLink* LinkControlToField3 = nullptr;

    // ---- handlers ----------------------------------------------------------------------------
    void Edit4ChangeTracking();
    void Button1Click();
    void wKalvoRuteModalResult(ui::ModalResult result);

  protected:
    void FormShow() override;

  private:
    void bind();
};

extern TwKalvoPL* wKalvoPL;
