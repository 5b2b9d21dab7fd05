// Windows and boxes inside the screen's available area (the test screen is 1366x768, as the
// operators' are): a window keeps its designed place and size where they fit; a box wraps long
// lines, scrolls a tall text with OK in view, and opens above the stay-on-top windows.
#include "platform/ui/Placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <functional>

#include "platform/ui/Form.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Modal.h"

namespace {

QRect area() { return QApplication::primaryScreen()->availableGeometry(); }

void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// An EDI provider's error as it comes: one JSON member a line.
QString tallJson(int lines) {
    QStringList out{"{"};
    for (int i = 1; i < lines - 1; ++i)
        out << QString("  \"camp%1\": \"valoarea campului %1 nu este acceptata\",").arg(i);
    out << "}";
    return out.join('\n');
}

// The box shown now, once Qt has laid it out.
ui::MessageBox* shownBox() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<ui::MessageBox*>(w); box && box->isVisible()) return box;
    return nullptr;
}

TEST(MessageBoxOnScreen, LongAndTallTextsStayInsideWithOkInView) {
    const QString allOrNone =
        "Pentru a putea genera avizele, cele trei campuri: \"Delegat Nume\", \"Transport "
        "Mijloc\", \"Transport Nr\", trebuie sa le completati integral sau sa nu le completati "
        "deloc!";
    const struct {
        const char* name;
        QString text;
        bool scrolls;  // taller than the screen leaves
    } cases[] = {
        {"short", "Terminat Generare avize", false},
        {"one long line", allOrNone, false},
        {"62 lines of JSON", tallJson(62), true},
        {"62 long lines", QStringList(62, allOrNone).join('\n'), true},
        {"a word longer than the screen", QString(3000, 'x'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool checked = false;
        QTimer::singleShot(0, [&] {
            ui::MessageBox* box = shownBox();
            ASSERT_NE(box, nullptr);
            settle();
            checked = true;
            EXPECT_TRUE(area().contains(box->frameGeometry())) << box->frameGeometry().height();
            // OK in view, inside the box.
            QPushButton* ok = box->okButton();
            EXPECT_TRUE(ok->isVisible());
            EXPECT_TRUE(box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size())));
            // Every line wrapped inside the text's width, never scrolled sideways.
            QTextEdit* text = box->textView();
            EXPECT_EQ(text->toPlainText(), c.text);
            EXPECT_FALSE(text->horizontalScrollBar()->isVisible());
            EXPECT_LE(text->document()->idealWidth(), text->viewport()->width());
            // All of it in view, or the rest a scroll away.
            const int textHeight = int(text->document()->size().height());
            EXPECT_EQ(text->verticalScrollBar()->isVisible(), c.scrolls);
            if (c.scrolls)
                EXPECT_EQ(text->verticalScrollBar()->maximum(),
                          textHeight - text->viewport()->height());
            else
                EXPECT_LE(textHeight, text->viewport()->height());
            // Above the stay-on-top windows.
            EXPECT_TRUE(box->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        ui::modal().errorBox(c.text);
        EXPECT_TRUE(checked);
        EXPECT_EQ(shownBox(), nullptr);
    }
}

TEST(MessageBoxOnScreen, ALongLineIsWrappedToAReadableWidth) {
    const QString line(QStringLiteral("cuvant ").repeated(60));
    int lines = 0;
    QTimer::singleShot(0, [&] {
        ui::MessageBox* box = shownBox();
        ASSERT_NE(box, nullptr);
        lines = box->textView()->document()->firstBlock().layout()->lineCount();
        EXPECT_LE(box->width(), qMax(area().width() / 2, 500) + 200);
        box->accept();
    });
    ui::modal().messageBox(line);
    EXPECT_GT(lines, 1);
}

TEST(MessageBoxOnScreen, EnterPressesOkAndEscapeCancelsAQuestion) {
    const struct {
        Qt::Key key;
        bool answer;
    } cases[] = {{Qt::Key_Return, true}, {Qt::Key_Escape, false}};
    for (const auto& c : cases) {
        QTimer::singleShot(0, [&] {
            ui::MessageBox* box = shownBox();
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->focusWidget(), box->okButton());
            QTest::keyClick(box, c.key);
        });
        EXPECT_EQ(ui::modal().confirm("Delete record?"), c.answer);
    }
}

class TwPlaced : public ui::Form {
  public:
    TwPlaced() : ui::Form("wPlaced") {}
};

TEST(WindowOnScreen, KeepsItsPlaceAndSizeWhereTheyFitAndComesInsideWhereNot) {
    const QRect a = area();
    const struct {
        const char* name;
        QRect designed;  // the frame's corner and the client size; no corner: left to the system
        QRect expected;  // the frame's corner and the client size
    } cases[] = {
        // "Vezi aviz": left edge, 500 down, 300 high: moved up just enough.
        {"below the bottom", {0, 500, 575, 300}, {0, a.bottom() + 1 - 304, 575, 300}},
        {"fits to the pixel", {2, 30, 1360, 654}, {2, 30, 1360, 654}},
        {"past the right edge", {1000, 100, 575, 300}, {a.right() + 1 - 579, 100, 575, 300}},
        {"larger than the screen", {0, 0, 2000, 1000}, {0, 0, a.width() - 4, a.height() - 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TwPlaced w;
        w.setClientSize(c.designed.width(), c.designed.height());
        w.move(c.designed.topLeft());
        w.show();
        settle();
        EXPECT_TRUE(a.contains(w.frameGeometry())) << w.frameGeometry().bottom();
        EXPECT_EQ(w.frameGeometry().left(), c.expected.left());
        EXPECT_EQ(w.frameGeometry().top(), c.expected.top());
        EXPECT_EQ(w.width(), c.expected.width());
        EXPECT_EQ(w.height(), c.expected.height());
    }
}

TEST(WindowOnScreen, AWindowShownModallyOpensAboveTheStayOnTopWindows) {
    TwPlaced onTop;
    onTop.setStayOnTop(true);
    onTop.show();
    TwPlaced dialog;
    auto* ok = new QPushButton("OK", &dialog);
    ui::setButtonModalResult(ok, ui::ModalResult::Ok);
    bool above = false;
    QTimer::singleShot(0, ok, [&] {
        above = dialog.windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(ui::modal().showModal(&dialog), ui::ModalResult::Ok);
    EXPECT_TRUE(above);
    // Shown again without waiting on it, it is an ordinary window.
    EXPECT_FALSE(dialog.stayOnTop());
    EXPECT_TRUE(onTop.stayOnTop());
}

}  // namespace
