#pragma once
// Windows that call the filter dialog the way the program's windows do: a "Filter" button in
// Layout1 with a label below it, and a grid linked to the dataset to filter. The dialog is
// created fresh for every test, with the regional formats pinned.

#include <gtest/gtest.h>

#include <QList>
#include <QStringList>
#include <memory>

#include "filter/u_mFilterDs.h"
#include "platform/db/MemTable.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/Form.h"
#include "platform/ui/GridLink.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestEnv.h"

class QLabel;
class QPushButton;
class QTableView;

class FilterCaller : public ui::Form {
  public:
    // withLabel false: the caller hands the dialog no label of its own.
    FilterCaller(const QString& name, db::Dataset* dataset, const QList<ui::ColumnSpec>& columns,
                 bool withLabel = true);

    QWidget* Layout1;
    QPushButton* ButtonFilter;
    QLabel* LabelFilterF = nullptr;
    QTableView* Grid1;
    ui::GridLink* link;

    // The values of one column as the grid shows them, top to bottom.
    QStringList shown(int column) const;
};

// Invoice-like rows in memory, the columns of the invoice list.
std::unique_ptr<db::MemTable> makeInvoices();
QList<ui::ColumnSpec> invoiceColumns();

class FilterDialogTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The dialog's caller is activated, as when the operator clicks into it.
    static void activate(QWidget* window);
    static void click(QWidget* button);
    static void type(QWidget* widget, const QString& text);
    // The numbers of the invoices the caller's grid shows.
    QStringList numbers() const { return caller->shown(2); }
    // Chooses a column of the dialog's list by name, as the operator does.
    static void choose(const QString& column);
    // Opens the date picker, picks day and closes it with Enter.
    static void pick(const QDate& day);

    std::unique_ptr<testsupport::ModalScript> script;
    std::unique_ptr<db::MemTable> invoices;
    std::unique_ptr<FilterCaller> caller;
};
