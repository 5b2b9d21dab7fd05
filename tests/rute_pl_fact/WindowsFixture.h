#pragma once
// The main window, the order data module and the routes, work-points, invoices and filter
// windows created as the program creates them, over the test company database, with every modal
// box answered by a script, dates in "dd.MM.yyyy" and numbers in Romanian (decimal comma).

#include <QLocale>
#include <QStringList>
#include <memory>

#include "app/ModuleRegistry.h"
#include "tests/support/ModalScript.h"
#include "tests/support/TestEnv.h"

class QAbstractButton;
class QTableView;

class WindowsTest : public DbTest {
  public:
    static void click(QAbstractButton* button);
    static void type(QWidget* widget, const QString& text);
    // The texts a grid shows in one column, top to bottom.
    static QStringList column(QTableView* view, int column);
    static QString cellText(QTableView* view, int row, int column);
    // Makes the row whose text in column is text the grid's current row; false when not shown.
    static bool selectRow(QTableView* view, int column, const QString& text);
    // The company database's answer to one statement (first column of the first row).
    static QString sql(const QString& statement, const QStringList& params = {});

    // The operator's hands. Makes window the active one, as a click on its title bar does.
    static void activate(QWidget* window);
    // Keys typed where the focus is, one by one (an opened cell editor takes the next one).
    static void keys(const QString& text);
    static void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // A click in the middle of a grid cell, or on its check box.
    static void clickCell(QTableView* view, int row, int column);
    static void clickCheckBox(QTableView* view, int row, int column);

  protected:
    void SetUp() override;
    void TearDown() override;
    // Shows the menu as after a successful sign-in.
    void signedIn();

    testsupport::ModalScript script;

  private:
    std::unique_ptr<app::ModuleRegistry> registry_;
    QLocale previousLocale_;
};
