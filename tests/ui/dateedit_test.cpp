// The date field, typed into as an operator types: whole dates with or without their dots, a
// click that selects the old date so typing replaces it, half-typed dates kept as typed and
// refused by name when read.
#include "platform/ui/DateEdit.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <stdexcept>

#include "platform/db/Locale.h"

namespace {

class DateEditTest : public testing::Test {
  protected:
    void SetUp() override {
        db::locale::setShortDateFormat("dd.MM.yyyy");
        auto* layout = new QVBoxLayout(&window);
        edit = new ui::DateEdit(&window);
        edit->setCaption("Data inceput");
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        edit->setDate(QDate(2026, 12, 7));
        window.show();
        QApplication::setActiveWindow(&window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    void TearDown() override { db::locale::setShortDateFormat(QString()); }

    // The date the field reads, or the refusal's message.
    std::string read() const {
        try {
            return edit->date().toString(Qt::ISODate).toStdString();
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    QWidget window;
    ui::DateEdit* edit;
    QLineEdit* other;
};

TEST_F(DateEditTest, TypedDatesAreReadAsTheOperatorMeantThem) {
    enum Start { Click, SelectAll };
    struct Case {
        Start start;
        const char* typed;
        const char* date;   // ISO, or the refusal
        const char* shown;  // the text once the field is left
    } cases[] = {
        {SelectAll, "01062024", "2024-06-01", "01.06.2024"},
        {Click, "01062024", "2024-06-01", "01.06.2024"},
        {Click, "01.06.2024", "2024-06-01", "01.06.2024"},
        {Click, "1.6.2024", "2024-06-01", "01.06.2024"},
        {Click, "010624", "2024-06-01", "01.06.2024"},
        {Click, "01.06.24", "2024-06-01", "01.06.2024"},
        {Click, "2024-06-01", "2024-06-01", "01.06.2024"},
        {Click, "01.06.", "Data inceput: '01.06.' is not a valid date", "01.06."},
        {Click, "0106202", "Data inceput: '0106202' is not a valid date", "0106202"},
        {Click, "31.02.2024", "Data inceput: '31.02.2024' is not a valid date", "31.02.2024"},
        {SelectAll, "01x06y2024", "2024-06-01", "01.06.2024"},  // letters are not taken
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->setDate(QDate(2026, 12, 7));
        other->setFocus();
        if (c.start == Click) {
            QTest::mouseClick(edit, Qt::LeftButton, {},
                              QPoint(edit->width() / 3, edit->height() / 2));
        } else {
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        }
        ASSERT_TRUE(edit->hasFocus());
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(read(), c.date);
        other->setFocus();  // the operator leaves the field
        EXPECT_EQ(edit->text().toStdString(), c.shown);
        EXPECT_EQ(read(), c.date);
    }
}

TEST_F(DateEditTest, ASecondClickPlacesTheCursorAndAPickedDateIsShown) {
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    EXPECT_EQ(edit->selectedText(), "07.12.2026");
    QTest::mouseClick(edit, Qt::LeftButton, {}, QPoint(4, edit->height() / 2));
    EXPECT_TRUE(edit->selectedText().isEmpty());

    QDate changed;
    QObject::connect(edit, &ui::DateEdit::dateChanged, edit, [&](const QDate& d) { changed = d; });
    edit->setDate(QDate(2024, 6, 14));
    EXPECT_EQ(edit->text(), "14.06.2024");
    EXPECT_EQ(changed, QDate(2024, 6, 14));
    // Never narrower than a whole date.
    EXPECT_GE(edit->minimumSizeHint().width(), edit->fontMetrics().horizontalAdvance("28.08.2088"));
}

}  // namespace
