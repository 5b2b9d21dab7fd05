// The busy state of a command, on plain widgets: the cursor and label while a command waits, the
// input made meanwhile, a modal window the command opens, and an error that ends it.
#include "platform/ui/Busy.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QVBoxLayout>
#include <functional>
#include <stdexcept>

#include "platform/sys/Wait.h"
#include "platform/ui/ErrorBox.h"
#include "platform/ui/Form.h"
#include "platform/ui/Modal.h"
#include "tests/support/ModalScript.h"

namespace {

// Busy means an override cursor is set and it has the wait shape.
bool busyCursor() {
    const QCursor* c = QApplication::overrideCursor();
    return c && c->shape() == Qt::WaitCursor;
}

QString busyLabelShown() {
    const QLabel* l = ui::busyLabel();
    // Gives a null QString when the label does not exist or is hidden, so comparing with QString()
    // means "no label shown".
    return l && l->isVisible() ? l->text() : QString();
}

// A wait on a server as the data and network layers wait: ticking until the answer is in.
void waitOnServer(int ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        // Sleeps in 10 ms steps, calling sys::waitTick after each, so the busy layer runs during
        // the wait as it would during a real server wait.
        QThread::msleep(10);
        sys::waitTick();
    }
}

// A click as the window system would deliver it, posted to be handled later.
void postClick(QWidget* w) {
    const QPointF at = w->rect().center();
    const QPointF global = w->mapToGlobal(at);
    // Posted rather than sent: the events stay queued until the queue is processed, either by a
    // tick inside a command or by handlePending.
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                   Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

void postKey(QWidget* w, Qt::Key key, const QString& text) {
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
    QCoreApplication::postEvent(w, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
}

void handlePending() {
    // Three passes, so events posted while earlier ones are handled are delivered too.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A form with a command button, a second button that counts its clicks, and a text field to type
// into.
class TwBusy : public ui::Form {
  public:
    TwBusy() : ui::Form(QStringLiteral("wBusy")) {
        auto* layout = new QVBoxLayout(this);
        command = new QPushButton(QStringLiteral("Genereaza"), this);
        other = new QPushButton(QStringLiteral("Alta comanda"), this);
        field = new QLineEdit(this);
        layout->addWidget(command);
        layout->addWidget(other);
        layout->addWidget(field);
        resize(500, 300);
        QObject::connect(other, &QPushButton::clicked, [this] { ++otherClicks; });
    }
    QPushButton* command;
    QPushButton* other;
    QLineEdit* field;
    int otherClicks = 0;
};

class TwDialog : public ui::Form {
  public:
    TwDialog() : ui::Form(QStringLiteral("wDialog")) {
        auto* layout = new QVBoxLayout(this);
        search = new QPushButton(QStringLiteral("Cauta"), this);
        ok = new QPushButton(QStringLiteral("OK"), this);
        layout->addWidget(search);
        layout->addWidget(ok);
        // A click on OK ends the dialog with ModalResult::Ok.
        ui::setButtonModalResult(ok, ui::ModalResult::Ok);
    }
    QPushButton* search;
    QPushButton* ok;
};

class Busy : public testing::Test {
  protected:
    void SetUp() override {
        w.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    // A busy cursor left over would carry into the next test.
    void TearDown() override { ASSERT_FALSE(busyCursor()); }

    testsupport::ModalScript script;
    TwBusy w;
};

TEST_F(Busy, WhatTheOperatorDoesWhileACommandWaitsIsDropped) {
    struct Case {
        const char* what;
        std::function<void(TwBusy&)> input;
        // Whether it reached its widget; runs: how often the command ran.
        std::function<bool(const TwBusy&, int runs)> handled;
    } cases[] = {
        {"a click on another button", [](TwBusy& b) { postClick(b.other); },
         [](const TwBusy& b, int) { return b.otherClicks > 0; }},
        {"a second click on the command", [](TwBusy& b) { postClick(b.command); },
         [](const TwBusy&, int runs) { return runs > 1; }},
        {"keys typed into a field",
         [](TwBusy& b) {
             postKey(b.field, Qt::Key_4, "4");
             postKey(b.field, Qt::Key_2, "2");
         },
         [](const TwBusy& b, int) { return !b.field->text().isEmpty(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        w.otherClicks = 0;
        w.field->clear();
        int runs = 0;
        bool busyWhileWaiting = false;
        QString labelWhileWaiting;
        // Connected again for each case and disconnected at its end, so handlers do not pile up on
        // the button.
        const QMetaObject::Connection wired = ui::onClick(w.command, [&] {
            if (++runs > 1) return;  // a second run would only count
            c.input(w);
            waitOnServer(300);
            busyWhileWaiting = busyCursor();
            labelWhileWaiting = busyLabelShown();
        });

        QTest::mouseClick(w.command, Qt::LeftButton);
        // mouseClick returns after the command has run, so the cursor and label must already be
        // gone.
        EXPECT_FALSE(busyCursor());
        EXPECT_EQ(busyLabelShown(), QString());
        // Delivers whatever input is still queued after the command ended; by then it must have
        // been dropped.
        handlePending();

        EXPECT_TRUE(busyWhileWaiting);
        EXPECT_EQ(labelWhileWaiting, "Se lucreaza...");
        // For the second-click case, runs stays 1 when the queued click was dropped.
        EXPECT_FALSE(c.handled(w, runs));

        // The same input outside a command is handled: it is the command that dropped it.
        c.input(w);
        handlePending();
        EXPECT_TRUE(c.handled(w, runs));
        // Without this, the next case would run this handler as well as its own.
        QObject::disconnect(wired);
    }
}

TEST_F(Busy, InputQueuedWhileALongCommandNeverTickedIsDroppedAtItsEnd) {
    ui::onClick(w.command, [&] {
        postClick(w.other);
        // Sleeps past kBusyDropAfterMs without ticking, so the posted click is still queued when
        // the command ends and must be dropped then.
        QThread::msleep(ui::kBusyDropAfterMs + 50);  // busy without a wait that ticks
    });
    QTest::mouseClick(w.command, Qt::LeftButton);
    handlePending();
    EXPECT_EQ(w.otherClicks, 0);
}

TEST_F(Busy, AModalWindowOfTheCommandTakesInputUnderTheNormalCursor) {
    TwDialog dialog;
    bool busyInDialog = true, busyInSearch = false, busyAfter = false;
    int searches = 0;
    ui::onClick(dialog.search, [&] {
        ++searches;
        waitOnServer(200);  // a command of its own, inside the window
        busyInSearch = busyCursor();
    });
    // Inside the dialog the cursor is normal and clicks work; OK's modal result gives Ok even
    // though the script returns None.
    script.onModal("wDialog", [&](QWidget*) {
        busyInDialog = busyCursor();
        QTest::mouseClick(dialog.search, Qt::LeftButton);
        QTest::mouseClick(dialog.ok, Qt::LeftButton);
        return ui::ModalResult::None;
    });
    ui::ModalResult result = ui::ModalResult::None;
    ui::onClick(w.command, [&] {
        waitOnServer(200);
        // The busy state is expected back after the modal returns: busyAfter checks it, and the
        // click posted next is dropped.
        result = ui::modal().showModal(&dialog);
        postClick(w.other);
        waitOnServer(200);
        busyAfter = busyCursor();
    });

    QTest::mouseClick(w.command, Qt::LeftButton);
    handlePending();

    EXPECT_FALSE(busyInDialog);
    EXPECT_EQ(searches, 1);
    EXPECT_TRUE(busyInSearch);
    EXPECT_EQ(result, ui::ModalResult::Ok);
    EXPECT_TRUE(busyAfter);
    EXPECT_EQ(w.otherClicks, 0);
}

// The box that shows a command's error finds the command over: normal cursor, no label.
TEST_F(Busy, AnErrorEndsTheBusyStateBeforeItsBoxShows) {
    // Forwards every call to the runner installed before it, and at errorBox records the cursor
    // and the label.
    struct Spy : ui::ModalRunner {
        ui::ModalRunner* next = ui::modalRunner();
        bool busy = true;
        QString label = "<not asked>";
        ui::ModalResult showModal(QWidget* w) override { return next->showModal(w); }
        void errorBox(const QString& text) override {
            busy = busyCursor();
            label = busyLabelShown();
            next->errorBox(text);
        }
        void messageBox(const QString& text) override { next->messageBox(text); }
        bool confirm(const QString& text) override { return next->confirm(text); }
        QString saveFileName(const ui::SaveDialogRequest& r) override {
            return next->saveFileName(r);
        }
    } spy;
    // Installed just before the click and restored right after it, since the command, its error
    // and the box all finish inside mouseClick.
    ui::setModalRunner(&spy);
    ui::onClick(w.command, [] {
        waitOnServer(200);
        // Shows the label mid-command, so the test proves the label is hidden again before the
        // box.
        ui::busyProgress(QStringLiteral("Comanda"), 1, 3);
        throw std::runtime_error("Serverul nu raspunde");
    });
    QTest::mouseClick(w.command, Qt::LeftButton);
    ui::setModalRunner(spy.next);

    // The box shows the exception's text with a full stop added.
    EXPECT_EQ(script.errors(), QStringList{"Serverul nu raspunde."});
    EXPECT_FALSE(spy.busy);
    EXPECT_EQ(spy.label, QString());
}

}  // namespace
