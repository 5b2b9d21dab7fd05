#pragma once
// The stock-shortage window of a route batch: the articles that the route's orders without a
// delivery note need beyond the current stock. It only informs; the batch goes on through
// "Mergi mai departe" whatever it shows. The batch writes the public fields before each showing.

#include <QDate>
#include <QString>

#include "platform/ui/Form.h"

class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace ui {
class GridLink;
}

class TwLipsaStocPeRuta : public ui::Form {
    Q_OBJECT
  public:
    explicit TwLipsaStocPeRuta(QWidget* parent = nullptr);

    // ---- public fields ----------------------------------------------------------------------
    QDate pDataIncep;
    QDate pDataSf;
    QString pPartener;
    QString pCodPartenerDepartament;
    QString pRuta;

    // ---- components -------------------------------------------------------------------------
    QWidget* Layout1;
    QLabel* Label1;
    QWidget* Layout2;
    QTableView* StringGrid1;
    // Made when the window is first shown, once the order data module exists.
    ui::GridLink* LinkGridToDataSourceBindSourceDB1 = nullptr;
    QWidget* Layout3;
    QPushButton* ButtonCancel;
    QPushButton* ButtonMergiMaiDeparte;

    // ---- handlers ---------------------------------------------------------------------------
    void ButtonMergiMaiDeparteClick();

    // Reads the shortage for the public fields and sets the title; the next showing then shows
    // it without reading it again. A failed read leaves neither the rows nor the title of an
    // earlier route, and throws.
    void loadShortage();

  protected:
    void FormShow() override;

  private:
    void bindGrid();

    bool loadedForShowing_ = false;
};

extern TwLipsaStocPeRuta* wLipsaStocPeRuta;
