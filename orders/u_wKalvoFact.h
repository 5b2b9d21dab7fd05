#pragma once
// The invoices window: the customer's invoices of a period (by default the previous calendar
// month) with the sum of their values per customer department. "Filter" hands the invoice list
// to the dataset filter dialog. The window owns its two queries.

#include <QDate>
#include <functional>

#include "platform/db/Query.h"
#include "platform/ui/Form.h"

class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace ui {
class GridLink;
class DateEdit;
struct ColumnSpec;
}  // namespace ui

class TwKalvoFact : public ui::Form {
    Q_OBJECT
  public:
    explicit TwKalvoFact(QWidget* parent = nullptr);

    static constexpr const char* kPartener = "KALVO MARKET SRL";

    // Today's date as the default period sees it; tests put a fixed day here before creating
    // the window.
    static std::function<QDate()> today;
    // The previous calendar month of day: its first and its last day.
    static QDate previousMonthStart(const QDate& day);
    static QDate previousMonthEnd(const QDate& day);
    // The invoice grid's columns as designed (field, caption, width).
    static QList<ui::ColumnSpec> invoiceColumns();

    // ---- title, period and commands ----------------------------------------------------------
    QWidget* Layout1;
    QLabel* Label1;
    QLabel* Label2;
    ui::DateEdit* dataIncep;
    QLabel* Label3;
    ui::DateEdit* dataSf;
    QPushButton* Button1;       // "Cauta"
    QPushButton* ButtonFilter;  // "Filter"
    QLabel* LabelFilterF;       // the filter the dialog set; a child of ButtonFilter

    // ---- the invoices --------------------------------------------------------------------------
    QWidget* Layout2;
    QTableView* Grid1;
    ui::GridLink* LinkGridToDataSourceBindSourceDB1;

    // ---- the totals per department -------------------------------------------------------------
    QWidget* Layout3;
    QLabel* Label4;
    QTableView* Grid2;
    ui::GridLink* LinkGridToDataSourceBindSourceDB2;

    // ---- queries
    // ---------------------------------------------------------------------------------
    db::Query dsKalvoFact{QStringLiteral("dsKalvoFact")};
    db::Query dsKalvoVanzari{QStringLiteral("dsKalvoVanzari")};
    db::Dataset* const dsouKalvoFact = &dsKalvoFact;
    db::Dataset* const dsouKalvoVanzari = &dsKalvoVanzari;

    // ---- handlers ----------------------------------------------------------------------------
    void FormCreate();
    void Button1Click();
    void ButtonFilterClick();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void declareQueries();
    void placeLabelFilterF();
};

extern TwKalvoFact* wKalvoFact;
