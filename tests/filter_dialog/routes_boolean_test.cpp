// A Boolean column: the routes' "discontinued", over the test company database.

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/ModuleRegistry.h"
#include "connection/u_dmCon.h"
#include "orders/u_dmKalvo.h"
#include "tests/filter_dialog/FilterCallers.h"
#include "tests/support/TestEnv.h"

namespace {

// Builds the route window over dmKalvo's dsRuta. The modules are registered and created first,
// then the company connection is pointed at the test database, and only then is the data set
// opened. The window is shown and must become active before any test clicks in it.
class RoutesFilterTest : public DbTest {
  protected:
    void SetUp() override {
        DbTest::SetUp();
        // If the base setup already failed fatally, the test stops here, before any module touches
        // an unconfigured database.
        if (HasFatalFailure()) return;
        script = std::make_unique<testsupport::ModalScript>();
        registry = std::make_unique<app::ModuleRegistry>();
        registry->add(dmCon);
        registry->add(dmKalvo);
        registry->add(mFilterDs);
        registry->createAll();
        // The connection is configured after createAll and before dsRuta.open, so the open below
        // reads the test company's routes.
        testenv::configure(dmCon->conVyr, testenv::companyDb());
        dmKalvo->dsRuta.open();
        routes = std::make_unique<FilterCaller>(
            QStringLiteral("wRuteProba"), &dmKalvo->dsRuta,
            QList<ui::ColumnSpec>{{"ruta", "", 300},
                                  {"den_ruta", "denRuta", 300},
                                  {"discontinued", "", 80, false, true}});
        routes->show();
        routes->activateWindow();
        // The window must be active before a test clicks ButtonFilter, so a window that never
        // activates aborts the test here.
        ASSERT_TRUE(QTest::qWaitForWindowActive(routes.get()));
    }
    // Teardown runs in reverse order of creation: the window that uses the data set goes first,
    // then the modules, then the modal script.
    void TearDown() override {
        routes.reset();
        registry.reset();
        script.reset();
    }

    std::unique_ptr<testsupport::ModalScript> script;
    std::unique_ptr<app::ModuleRegistry> registry;
    std::unique_ptr<FilterCaller> routes;
};

}  // namespace

// Choosing a Boolean column swaps the text and date editors for True and False buttons. Each
// button must set the "discontinued = value" filter on dsRuta, narrow the grid to the matching
// routes, and echo the filter text in the window's label.
TEST_F(RoutesFilterTest, TrueAndFalseFilterTheBooleanColumn) {
    QTest::mouseClick(routes->ButtonFilter, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    const int i = mFilterDs->ComboBoxFilter->findText("discontinued");
    // Index 2 matches discontinued's place as the third column given in SetUp.
    ASSERT_EQ(i, 2);
    mFilterDs->ComboBoxFilter->setCurrentIndex(i);
    EXPECT_TRUE(mFilterDs->ButtonTrue->isVisible());
    EXPECT_TRUE(mFilterDs->ButtonFalse->isVisible());
    EXPECT_FALSE(mFilterDs->EditFilter->isVisible());
    EXPECT_FALSE(mFilterDs->DateEditFilter->isVisible());

    // The routes still in use are read from the database instead of being written out, so the
    // False case follows whatever the sample holds. string_agg returns one comma-joined cell,
    // which is split back into names.
    const QStringList live = QStringList{testenv::query(testenv::companyDb(),
                                                        "select string_agg(ruta, ',' order by ruta)"
                                                        " from ruta where not discontinued")
                                             .first()
                                             .first()
                                             .split(',')};
    struct Case {
        // A pointer to a member of TmFilterDs lets each case name which of the dialog's buttons to
        // click.
        QPushButton* TmFilterDs::*button;
        QString filter;
        QStringList shown;
    };
    const Case cases[] = {
        {&TmFilterDs::ButtonTrue, "discontinued = True", {"Vest"}},
        {&TmFilterDs::ButtonFalse, "discontinued = False", live},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        QTest::mouseClick(mFilterDs->*c.button, Qt::LeftButton);
        EXPECT_TRUE(dmKalvo->dsRuta.filtered());
        EXPECT_EQ(dmKalvo->dsRuta.filter(), c.filter);
        // Both lists are sorted before the comparison, so only which routes are shown is checked,
        // not their order in the grid.
        QStringList shown = routes->shown(0);
        shown.sort();
        QStringList expected = c.shown;
        expected.sort();
        EXPECT_EQ(shown, expected);
        EXPECT_EQ(routes->LabelFilterF->text(), c.filter);
    }

    // Leaving and coming back to a Boolean column restores no text into the hidden box.
    routes->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(routes.get()));
    // The dialog is reopened to check that it keeps the Boolean column selected and that the last
    // filter from the loop, the False case, is still applied.
    QTest::mouseClick(routes->ButtonFilter, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowActive(mFilterDs));
    EXPECT_EQ(mFilterDs->ComboBoxFilter->currentText(), "discontinued");
    EXPECT_TRUE(mFilterDs->ButtonTrue->isVisible());
    EXPECT_EQ(dmKalvo->dsRuta.filter(), "discontinued = False");
    EXPECT_TRUE(script->errors().isEmpty()) << script->errors().join('\n').toStdString();
}
