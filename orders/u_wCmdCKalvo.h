#pragma once
// The customer-order window: the customer's orders of one department for a period, filtered by
// route or by number prefixes, with the command strip whose commands live in the files
// u_wCmdCKalvo_<group>.cpp. The shared steps those commands end with (grid rebuild,
// refresh-and-reselect) are here, once.

#include <QDate>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "orders/u_wCmdCKalvo_Avize.h"
#include "orders/u_wCmdCKalvo_Facturi.h"
#include "orders/u_wCmdCKalvo_Print.h"
#include "orders/u_wCmdCKalvo_Stoc.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Form.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableView;
class QToolButton;
class QWidget;

namespace ui {
class GridLink;
}

class TwCmdCKalvo : public ui::Form {
    Q_OBJECT
  public:
    explicit TwCmdCKalvo(QWidget* parent = nullptr);

    // The customer whose orders the window lists, and its two departments.
    static constexpr const char* kPartener = "KALVO MARKET SRL";

    // ---- top strip ---------------------------------------------------------------------------
    QWidget* Layout1;
    QToolButton* ButtonMenu;
    QLabel* Label1;
    QLabel* LabelDataIncep;
    ui::DateEdit* DataIncep;
    QLabel* LabelDataSf;
    ui::DateEdit* DataSf;
    QPushButton* ButtonCauta101;
    QPushButton* ButtonCauta102;
    QPushButton* ButtonFiltreazaRuta;
    QPushButton* ButtonDefiltreazaRuta;
    QGroupBox* GroupBox3;
    QLineEdit* EditFiltruCmd;
    QLineEdit* EditFiltruAviz;
    QLineEdit* EditFiltruFact;

    // ---- command strip, top to bottom -------------------------------------------------------
    QWidget* LayoutMenu;
    QGroupBox* GroupBox1;
    ui::DateEdit* DateEditDataAviz;
    QPushButton* ButtonGenAvize;
    QPushButton* ButtonPrintAvize;
    QPushButton* ButtonEmailAvize;
    QGroupBox* GroupBox2;
    ui::DateEdit* DateEditDataFact;
    QPushButton* ButtonGenereazaFacturi;
    QPushButton* ButtonPrintFacturi;
    QPushButton* ButtonGenAviz;
    QPushButton* ButtonScadeStoc;
    QPushButton* ButtonScadeStocAnul;
    QPushButton* ButtonDelisteazaAviz;
    QPushButton* ButtonDeleteAvzC;
    QPushButton* ButtonGenereazaFactura;
    QPushButton* ButtonPrintFactura;
    QPushButton* ButtonDelisteazaFactura;
    QPushButton* Button2;
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* ButtonHomePath;
    QPushButton* ButtonExportComenzi;

    // ---- the list and the status bar ---------------------------------------------------------
    QWidget* Layout2;
    QTableView* StringGrid1;
    // Made when the window is first shown: the order data module is created after the window.
    ui::GridLink* LinkGridToDataSourceBindSourceDB1 = nullptr;
    QStatusBar* StatusBar1;
    QLabel* LabelStatusBar;

    // ---- handlers ----------------------------------------------------------------------------
    void FormCreate();
    void ButtonMenuClick();
    void ButtonCauta101Click();
    void ButtonCauta102Click();
    void ButtonFiltreazaRutaClick();
    void ButtonDefiltreazaRutaClick();
    void EditFiltruGenChangeTracking();
    void ButtonHomePathClick();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void ButtonGenAvizClick() { avize_.genereazaAviz(); }
    void ButtonGenAvizeClick() { avize_.genereazaAvize(); }
    void ButtonScadeStocClick() { stoc_.scadeStoc(); }
    void ButtonScadeStocAnulClick() { stoc_.scadeStocAnul(); }
    void ButtonDelisteazaAvizClick() { stoc_.delisteazaAviz(); }
    void ButtonDelisteazaFacturaClick() { stoc_.delisteazaFactura(); }
    void ButtonDeleteAvzCClick() { stoc_.deleteAviz(); }
    void ButtonPrintFacturaClick() { printCommands.ButtonPrintFacturaClick(); }
    void ButtonPrintFacturiClick() { printCommands.ButtonPrintFacturiClick(); }
    void ButtonPrintAvizeClick() { printCommands.ButtonPrintAvizeClick(); }
    void ButtonEmailAvizeClick() { printCommands.ButtonEmailAvizeClick(); }
    void ButtonExportComenziClick() { printCommands.ButtonExportComenziClick(); }
    void ButtonGenereazaFacturaClick() { facturi.ButtonGenereazaFacturaClick(); }
    void ButtonGenereazaFacturiClick() { facturi.ButtonGenereazaFacturiClick(); }

    // The invoice commands (their upload time limits are set here by tests).
    orders::TwCmdCKalvo_Facturi facturi{*this};

    // ---- shared steps of the commands --------------------------------------------------------
    // Grid rebuild: the grid is filled again from the rows the list's filter lets through; the
    // current row does not move.
    void rebuildGrid();
    // After a command changed the database for the current order: reload the list with the last
    // search's parameters (the filter stays), find the same order again by its whole key (when
    // it is gone the row stays where the reload left it), rebuild the grid and, unless told
    // otherwise, reload the open delivery-note lines.
    void refreshAndReselect(bool refreshDeliveryNoteLines = true);

    // What names one order of the list. Order numbers repeat over the years and between the
    // departments, so the number alone does not.
    struct OrderKey {
        QDate data;
        QString tip;
        QString nr;
        QString departament;
    };
    // The key of the current order; nothing when the list is closed or empty.
    std::optional<OrderKey> currentOrderKey() const;
    // The keys of the rows the filter lets through, in list order.
    std::vector<OrderKey> listedKeys() const;
    // The list row (among those the filter lets through) of the order; hint is tried first.
    std::optional<int> findOrder(const OrderKey& key, int hint = -1) const;

    // The status bar's text that tells of a command's success. A command that fails must not
    // leave such a text of an earlier command standing, where it would read as its own.
    void showSuccess(const QString& text);
    void dropSuccessText();
    // The route filter is on exactly while "Filtreaza ruta curenta" is disabled.
    bool routeFilterOn() const;

  protected:
    void FormShow() override;

  private:
    void buildTopStrip();
    void buildCommandStrip();
    void bindGrid();
    void search(const QString& codPartenerDepartament);
    void enableNumberFields(bool on);
    // Runs a handler; when it fails, an earlier success text goes before the error is shown.
    void runCommand(const std::function<void()>& handler);

    QString successText_;

    orders::AvizeCommands avize_{*this};
    orders::StocCommands stoc_{*this};
    orders::CmdCKalvoPrint printCommands{*this};
};

extern TwCmdCKalvo* wCmdCKalvo;
