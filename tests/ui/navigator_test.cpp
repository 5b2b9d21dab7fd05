// The data navigator: its buttons move through and edit the dataset, delete asks first through
// the modal runner, and each button can be hidden.
#include "platform/ui/Navigator.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QToolButton>

#include "tests/support/ModalScript.h"
#include "tests/ui/MemRoutes.h"

namespace {

using ui::NavButton;

// The script member is declared first and so built before anything that asks for confirmation; nav
// is declared after table, so it is destroyed while the table it points at still exists.
class NavigatorTest : public testing::Test {
  protected:
    void SetUp() override {
        table = uitest::makeRoutes();
        nav = std::make_unique<ui::Navigator>(table.get());
        // Shown so that mouse clicks reach the navigator's buttons.
        nav->show();
    }
    void press(NavButton b) { QTest::mouseClick(nav->button(b), Qt::LeftButton); }
    // The "ruta" field of the current record.
    QString ruta() const { return table->asString("ruta"); }

    testsupport::ModalScript script;
    std::unique_ptr<db::MemTable> table;
    std::unique_ptr<ui::Navigator> nav;
};

// The routes run from "Centru" first to "Vest" last; Next is disabled on the last row and Prior on
// the first.
TEST_F(NavigatorTest, MovesThroughTheRows) {
    press(NavButton::Last);
    EXPECT_EQ(ruta(), "Vest");
    EXPECT_FALSE(nav->button(NavButton::Next)->isEnabled());
    press(NavButton::Prior);
    EXPECT_EQ(ruta(), "Sud");
    press(NavButton::First);
    EXPECT_EQ(ruta(), "Centru");
    EXPECT_FALSE(nav->button(NavButton::Prior)->isEnabled());
    press(NavButton::Next);
    EXPECT_EQ(ruta(), "Nord");
}

// Moves to the second row ("Nord"). The false answer leaves all 4 rows, and the true answer
// deletes that row; both questions are recorded.
TEST_F(NavigatorTest, DeleteAsksFirstAndGoesOnOnlyOnOk) {
    press(NavButton::Next);
    script.answerConfirm(false);
    press(NavButton::Delete);
    EXPECT_EQ(table->recordCount(), 4);
    script.answerConfirm(true);
    press(NavButton::Delete);
    EXPECT_EQ(table->recordCount(), 3);
    EXPECT_FALSE(table->locate("ruta", "Nord"));
    EXPECT_EQ(script.texts(testsupport::ModalScript::Kind::Confirm),
              QStringList({"Delete record?", "Delete record?"}));
}

// While inserting, Post is enabled and Edit is not; a Post with the required field empty is
// refused with a recorded error and keeps the Insert state.
TEST_F(NavigatorTest, InsertEditPostAndCancel) {
    press(NavButton::Insert);
    EXPECT_EQ(table->state(), db::Dataset::State::Insert);
    EXPECT_TRUE(nav->button(NavButton::Post)->isEnabled());
    EXPECT_FALSE(nav->button(NavButton::Edit)->isEnabled());
    press(NavButton::Post);  // ruta is required: refused, still inserting
    EXPECT_EQ(script.errors(), QStringList({"Field 'ruta' must have a value."}));
    EXPECT_EQ(table->state(), db::Dataset::State::Insert);
    table->setValue("ruta", "Est");
    press(NavButton::Post);
    EXPECT_EQ(table->state(), db::Dataset::State::Browse);
    EXPECT_EQ(table->recordCount(), 5);

    press(NavButton::Edit);
    table->setValue("ruta", "Estic");
    // Cancel drops the edit, so the value posted before comes back and Cancel is disabled again in
    // Browse.
    press(NavButton::Cancel);
    EXPECT_EQ(ruta(), "Est");
    EXPECT_FALSE(nav->button(NavButton::Cancel)->isEnabled());
}

// Every button left out of the list (Insert, Delete, Edit) is hidden; the object name identifies
// the button that failed.
TEST_F(NavigatorTest, ButtonsCanBeHidden) {
    nav->setVisibleButtons({NavButton::First, NavButton::Prior, NavButton::Next, NavButton::Last,
                            NavButton::Post, NavButton::Cancel, NavButton::Refresh});
    for (NavButton b : ui::Navigator::allButtons()) {
        const bool hidden =
            b == NavButton::Insert || b == NavButton::Delete || b == NavButton::Edit;
        EXPECT_EQ(nav->button(b)->isHidden(), hidden) << nav->button(b)->objectName().toStdString();
    }
    // One button can be shown again without resetting the rest.
    nav->setButtonVisible(NavButton::Edit, true);
    EXPECT_FALSE(nav->button(NavButton::Edit)->isHidden());
}

// The table is never opened, so no button may be enabled.
TEST(NavigatorClosed, EverythingIsDisabledWithoutAnOpenDataset) {
    db::MemTable t("dsNimic");
    ui::Navigator nav(&t);
    for (NavButton b : ui::Navigator::allButtons()) EXPECT_FALSE(nav.button(b)->isEnabled());
}

}  // namespace
