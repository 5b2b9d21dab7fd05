#pragma once
// The routes window: browse mode from the menu, select mode from the work-points window. The
// window never sets its mode itself; each caller sets the navigator, the select button and the
// grid's read-only setting, then shows it.

#include "platform/ui/Form.h"

class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace ui {
class GridLink;
class Navigator;
}  // namespace ui

class TwKalvoRute : public ui::Form {
    Q_OBJECT
  public:
    explicit TwKalvoRute(QWidget* parent = nullptr);

    QWidget* Layout1;
    QLabel* Label1;
    ui::Navigator* BindNavigator1;
    QPushButton* ButtonSelecteaza;  // modal result OK
    QWidget* Layout2;
    QTableView* StringGrid1;
    // Made as soon as the order data module exists (at creation, or at the first show).
    ui::GridLink* LinkGridToDataSourceBindSourceDB1 = nullptr;

    // The read-only setting of StringGrid1: on in select mode, off in browse mode.
    void setStringGrid1ReadOnly(bool on);
    bool stringGrid1ReadOnly() const { return gridReadOnly_; }

  protected:
    void FormShow() override;

  private:
    void bindGrid();

    bool gridReadOnly_ = false;
};

extern TwKalvoRute* wKalvoRute;
