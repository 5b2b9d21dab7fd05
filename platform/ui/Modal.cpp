/*
 * Runs windows and message boxes modally through a replaceable runner. modal() ends the database
 * action and returns a runner that wraps each call in a BusyPause. That runner forwards to the one
 * set by setModalRunner, or else to the desktop runner. A window's result and its in-modal mark
 * are kept as dynamic properties on the window. beginModal resets them, setModalResult stores a
 * result and ends a modal showing, and endModal clears the mark. Buttons carry a result of their
 * own, applied to their window on click.
 */
#include "platform/ui/Modal.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QPointer>
#include <QWidget>

#include "platform/db/Connection.h"
#include "platform/ui/Busy.h"
#include "platform/ui/MessageBox.h"

namespace ui {

namespace {

// Names of the dynamic properties that hold results and modal state on windows and buttons.
const char* const kResult = "wkModalResult";
const char* const kInModal = "wkInModal";
const char* const kButtonResult = "wkButtonModalResult";
const char* const kButtonWired = "wkButtonModalResultWired";
const char* const kHasClickHandler = "wkHasClickHandler";

// Ends a nested loop when the watched window is hidden, whatever hid it; minimizing it (a hide
// by the window system) does not end it.
class HideWatcher : public QObject {
  public:
    HideWatcher(QWidget* w, QEventLoop* loop) : loop_(loop) { w->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override {
        // A spontaneous hide comes from the window system, such as minimizing, so it leaves the
        // loop running.
        if (e->type() == QEvent::Hide && !e->spontaneous()) loop_->quit();
        return false;
    }

  private:
    QEventLoop* loop_;
};

// Shows a box over the window the operator works in, and its result.
int runBox(MessageBox::Kind kind, const QString& text) {
    // The active modal widget comes first so the box stacks over an open dialog; with neither, the
    // box has no parent.
    QWidget* over = QApplication::activeModalWidget();
    if (!over) over = QApplication::activeWindow();
    // Its own object: the window it opens over may go while it is shown.
    QPointer<MessageBox> box = new MessageBox(kind, text, over);
    const int result = box->exec();
    // If the box was deleted while exec ran, data() is null and this delete does nothing.
    delete box.data();
    return result;
}

class DesktopModalRunner : public ModalRunner {
  public:
    ModalResult showModal(QWidget* window) override {
        // A result set through setModalResult wins unless it is Cancel. Otherwise exec's code
        // decides: Accepted becomes Ok, Rejected becomes Cancel, and any other code is cast as it
        // is.
        if (auto* dialog = qobject_cast<QDialog*>(window)) {
            beginModal(window);
            const int r = dialog->exec();
            const ModalResult own = endModal(window);
            if (own != ModalResult::Cancel) return own;
            return r == QDialog::Accepted   ? ModalResult::Ok
                   : r == QDialog::Rejected ? ModalResult::Cancel
                                            : static_cast<ModalResult>(r);
        }
        // Tracks whether the window is destroyed during the nested loop, so nothing is restored on
        // a dead pointer.
        QPointer<QWidget> w(window);
        const Qt::WindowModality oldModality = window->windowModality();
        const bool wasVisible = window->isVisible();
        if (wasVisible) window->hide();  // modality changes only take effect on a hidden window
        window->setWindowModality(Qt::ApplicationModal);
        // The window the program waits on opens above the stay-on-top windows, as a box does.
        const bool wasOnTop = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        window->setWindowFlag(Qt::WindowStaysOnTopHint, true);
        beginModal(window);
        QEventLoop loop;
        HideWatcher watcher(window, &loop);
        window->show();
        window->raise();
        window->activateWindow();
        // A window that hid itself at once would never send the Hide that ends the loop, so the
        // loop is skipped.
        if (window->isVisible()) loop.exec(QEventLoop::DialogExec);
        if (!w) return ModalResult::Cancel;
        window->removeEventFilter(&watcher);
        window->setWindowModality(oldModality);
        window->setWindowFlag(Qt::WindowStaysOnTopHint, wasOnTop);
        // A result set while the loop ran is returned; a window closed without one counts as
        // Cancel.
        return endModal(window);
    }

    void errorBox(const QString& text) override { runBox(MessageBox::Kind::Error, text); }

    void messageBox(const QString& text) override { runBox(MessageBox::Kind::Information, text); }

    bool confirm(const QString& text) override {
        return runBox(MessageBox::Kind::Question, text) == QDialog::Accepted;
    }

    QString saveFileName(const SaveDialogRequest& r) override {
        QFileDialog dialog(nullptr, r.caption, r.initialDir, r.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // The dialog itself asks nothing when the chosen file already exists.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (!r.fileName.isEmpty()) dialog.selectFile(r.fileName);
        // An empty string means the operator cancelled or nothing was selected.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().first();
    }
};

// The runner set by setModalRunner; null means the desktop runner is used.
ModalRunner*& current() {
    static ModalRunner* r = nullptr;
    return r;
}

ModalRunner& inUse() {
    static DesktopModalRunner desktop;
    return current() ? *current() : desktop;
}

// Every modal window waits for the operator with the command that opened it paused: normal
// cursor, input taken.
class PausingRunner : public ModalRunner {
  public:
    ModalResult showModal(QWidget* window) override {
        BusyPause pause;
        // Forwards to the runner in use, never to itself: setModalRunner stores the pausing runner
        // as null.
        return inUse().showModal(window);
    }
    void errorBox(const QString& text) override {
        BusyPause pause;
        inUse().errorBox(text);
    }
    void messageBox(const QString& text) override {
        BusyPause pause;
        inUse().messageBox(text);
    }
    bool confirm(const QString& text) override {
        BusyPause pause;
        return inUse().confirm(text);
    }
    QString saveFileName(const SaveDialogRequest& request) override {
        BusyPause pause;
        return inUse().saveFileName(request);
    }
};

PausingRunner& pausing() {
    static PausingRunner runner;
    return runner;
}

}  // namespace

ModalRunner& modal() {
    // Whoever asks for the runner is about to wait for the operator: no database session of
    // the action is held over that wait.
    db::Connection::endAction();
    return pausing();
}

ModalRunner* modalRunner() { return current(); }

// Storing the pausing runner itself would make its calls forward to themselves without end.
void setModalRunner(ModalRunner* runner) { current() = runner == &pausing() ? nullptr : runner; }

void showModal(QWidget* window, const std::function<void(ModalResult)>& resultProc) {
    const ModalResult r = modal().showModal(window);
    // The callback is optional and runs only after the window has closed.
    if (resultProc) resultProc(r);
}

void setModalResult(QWidget* window, ModalResult result) {
    if (!window) return;
    window->setProperty(kResult, static_cast<int>(result));
    // With None, or outside a modal showing, the result is only stored; endModal reads it later.
    if (result == ModalResult::None || !isShownModally(window)) return;
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->done(result == ModalResult::Ok       ? QDialog::Accepted
                     : result == ModalResult::Cancel ? QDialog::Rejected
                                                     : static_cast<int>(result));
        return;
    }
    // close() hides the window, and HideWatcher then ends the nested loop in showModal.
    window->close();
}

ModalResult modalResult(const QWidget* window) {
    return window ? static_cast<ModalResult>(window->property(kResult).toInt()) : ModalResult::None;
}

void beginModal(QWidget* window) {
    window->setProperty(kResult, static_cast<int>(ModalResult::None));
    window->setProperty(kInModal, true);
}

ModalResult endModal(QWidget* window) {
    window->setProperty(kInModal, false);
    const ModalResult r = modalResult(window);
    // Example: a window hidden from its title bar leaves None, so the caller gets Cancel.
    return r == ModalResult::None ? ModalResult::Cancel : r;
}

bool isShownModally(const QWidget* window) { return window && window->property(kInModal).toBool(); }

void applyButtonModalResult(QAbstractButton* button) {
    const ModalResult r = buttonModalResult(button);
    if (r != ModalResult::None) setModalResult(button->window(), r);
}

void setButtonModalResult(QAbstractButton* button, ModalResult result) {
    button->setProperty(kButtonResult, static_cast<int>(result));
    // The wired flag keeps repeated calls to one connection: they change the result, and each
    // click applies it once.
    if (button->property(kButtonWired).toBool()) return;
    button->setProperty(kButtonWired, true);
    QObject::connect(button, &QAbstractButton::clicked, button, [button] {
        // A button with a click handler applies its result itself, and only on success.
        if (!button->property(kHasClickHandler).toBool()) applyButtonModalResult(button);
    });
}

void setButtonHasClickHandler(QAbstractButton* button) {
    // From now on a click no longer applies the result; the handler calls applyButtonModalResult
    // itself.
    button->setProperty(kHasClickHandler, true);
}

ModalResult buttonModalResult(const QAbstractButton* button) {
    return static_cast<ModalResult>(button->property(kButtonResult).toInt());
}

}  // namespace ui
