#pragma once
// The order windows and data modules created as the program creates them (same order, same
// global references), over the test company database, with every modal box answered by a
// script. Helpers read what the operator sees in the order grid.

#include <QDate>
#include <QStringList>
#include <memory>

#include "app/ModuleRegistry.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestEnv.h"

class QAbstractButton;
class QTableView;

class OrdersTest : public DbTest {
  public:
    // Clicks a real button with the mouse (a disabled one ignores it, as on the desktop).
    static void click(QAbstractButton* button);
    // Types text into the widget one key at a time.
    static void type(QWidget* widget, const QString& text);

    // The order numbers the order grid shows, top to bottom.
    static QStringList gridOrderNumbers();
    // A grid's text at row, column (as shown).
    static QString cellText(QTableView* view, int row, int column);
    // Makes the grid row whose order number is nrDoc the selected one; false when not shown.
    static bool selectOrder(const QString& nrDoc);
    // The same for the order of that number dated date (numbers may repeat on other dates).
    static bool selectOrder(const QString& nrDoc, const QDate& date);
    // The selected row of a grid; -1 when none.
    static int selectedRow(QTableView* view);

    // The order numbers of view_caf_kalvo for a department over [today - daysBack, today], in
    // the list's order; extraWhere narrows them (SQL over the view's columns).
    static QStringList expectedOrders(const QString& department, int daysBack = 5,
                                      const QString& extraWhere = QString());

  protected:
    void SetUp() override;
    void TearDown() override;

    testsupport::ModalScript script;

  private:
    std::unique_ptr<app::ModuleRegistry> registry_;
};
