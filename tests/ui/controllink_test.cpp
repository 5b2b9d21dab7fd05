// The control link: the edit shows the current row's field and writes what was typed into the
// field when editing is finished, not at every keystroke; the first keystroke puts the row into
// edit mode; nothing is posted.
#include "platform/ui/ControlLink.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <functional>

#include "platform/ui/OpenEdits.h"
#include "tests/support/ModalScript.h"
#include "tests/ui/MemRoutes.h"

namespace {

class ControlLinkTest : public testing::Test {
  protected:
    void SetUp() override {
        table = uitest::makeRoutes();
        auto* layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        link = new ui::ControlLink(edit, table.get(), "den_ruta");
        window.show();
        QApplication::setActiveWindow(&window);
    }

    testsupport::ModalScript script;
    std::unique_ptr<db::MemTable> table;
    QWidget window;
    QLineEdit* edit;
    QLineEdit* other;
    ui::ControlLink* link;
};

TEST_F(ControlLinkTest, ShowsTheFieldOfTheCurrentRow) {
    EXPECT_EQ(edit->text(), "Ruta Centru");
    table->next();
    EXPECT_EQ(edit->text(), "Ruta Nord");
    table->next();
    EXPECT_EQ(edit->text(), "");  // null
}

TEST_F(ControlLinkTest, WritesWhenEditingFinishesNotAtEveryKeystroke) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "Centru nou");
    // The row is being edited from the first keystroke on; the field waits, the text stays.
    EXPECT_EQ(table->state(), db::Dataset::State::Edit);
    EXPECT_EQ(table->asString("den_ruta"), "Ruta Centru");
    EXPECT_EQ(edit->text(), "Centru nou");

    other->setFocus();  // the operator leaves the box
    EXPECT_EQ(table->state(), db::Dataset::State::Edit);
    EXPECT_EQ(table->asString("den_ruta"), "Centru nou");

    table->cancel();
    EXPECT_EQ(edit->text(), "Ruta Centru");
}

TEST_F(ControlLinkTest, ACommandEndsTheEditFirstWritingOrDroppingIt) {
    struct Case {
        const char* name;
        std::function<bool()> end;
        QString field;  // what the row then holds
        QString shown;
        bool ok;
    };
    const std::vector<Case> cases{
        {"commit", [] { return true; }, "Centru nou", "Centru nou", true},
        {"discard", [] { return false; }, "Ruta Centru", "Ruta Centru", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        table->cancel();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, "Centru nou");
        ASSERT_TRUE(edit->hasFocus());  // not left: only the command ends the edit
        if (c.end())
            EXPECT_TRUE(ui::commitOpenEdits(table.get()));
        else
            ui::discardOpenEdits(table.get());
        EXPECT_EQ(table->asString("den_ruta"), c.field);
        EXPECT_EQ(edit->text(), c.shown);
        // Leaving the box afterwards writes nothing more.
        other->setFocus();
        EXPECT_EQ(table->asString("den_ruta"), c.field);
    }

    // Text the field cannot take is refused with its message; the command must stop.
    ui::ControlLink date(other, table.get(), "data_doc");
    table->cancel();
    other->setFocus();
    other->selectAll();
    QTest::keyClicks(other, "32.13.2024");
    EXPECT_FALSE(ui::commitOpenEdits(table.get()));
    EXPECT_EQ(script.errors(), QStringList({"'32.13.2024' is not a valid date."}));
    EXPECT_EQ(table->asDate("data_doc"), QDate(2024, 6, 13));
}

TEST_F(ControlLinkTest, EnterWritesTooAndAnEmptyTableGetsANewRow) {
    db::MemTable empty("dsGol");
    empty.setFieldDefs({db::FieldDef::str("ruta", 50)});
    empty.open();
    QLineEdit box;
    ui::ControlLink l(&box, &empty, "ruta");
    box.show();
    box.setFocus();
    QTest::keyClicks(&box, "Sud");
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(empty.state(), db::Dataset::State::Insert);
    EXPECT_EQ(empty.asString("ruta"), "Sud");
}

TEST_F(ControlLinkTest, ADateTypedInTheShortFormatIsADate) {
    QLineEdit box;
    ui::ControlLink l(&box, table.get(), "data_doc");
    EXPECT_EQ(box.text(), "13.06.2024");
    box.setText("01.07.2024");
    emit box.editingFinished();
    EXPECT_EQ(table->asDate("data_doc"), QDate(2024, 7, 1));
    box.setText("32.13.2024");
    emit box.editingFinished();
    EXPECT_EQ(script.errors(), QStringList({"'32.13.2024' is not a valid date."}));
    EXPECT_EQ(box.text(), "01.07.2024");  // back to what the field holds
}

}  // namespace
