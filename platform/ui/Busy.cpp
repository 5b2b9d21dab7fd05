#include "platform/ui/Busy.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/sys/Wait.h"

namespace ui {

namespace {

// Repaints while a command runs come at most this often, the first this far into it: a wait
// may tick far more often, and a quick one must cost nothing.
constexpr int kPumpEveryMs = 30;

const QString kWorking = QStringLiteral("Se lucreaza...");

struct Frame {
    QElapsedTimer clock;  // since the command started, or came back from a modal window
    QPointer<const QObject> origin;
    int depth = 0;  // the guard level it started at
    qint64 lastPumpMs = 0;
    bool dropping = false;  // its input is dropped
    bool cursor = false;    // it set the busy cursor
    bool labelShown = false;
    QString progress;  // "Comanda 3 / 200"; empty: no batch
};

// Input meant for the program's windows while a command runs goes nowhere. Presses are stopped
// at the window, before they can move the focus; the rest at the widget, so the window still
// learns of a button let go that was pressed before the command began.
class InputDrop : public QObject {
  public:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride:
                event->accept();  // taken by the focus widget: no shortcut fires
                return true;
            case QEvent::Shortcut:
                return true;
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
            case QEvent::TouchBegin:
            case QEvent::TabletPress:
                return receiver->isWidgetType() || receiver->isWindowType();
            case QEvent::MouseButtonRelease:
            case QEvent::MouseMove:
            case QEvent::Wheel:
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ContextMenu:
            case QEvent::InputMethod:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TouchCancel:
            case QEvent::TabletMove:
            case QEvent::TabletRelease:
            case QEvent::NativeGesture:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
                return receiver->isWidgetType();
            case QEvent::Close:
                // The close box of a window: the command is not over.
                if (event->spontaneous() && receiver->isWidgetType()) {
                    event->ignore();
                    return true;
                }
                return false;
            default:
                return false;
        }
    }
};

struct State {
    int depth = 0;  // guard levels entered
    int base = 0;   // the guard level of the innermost modal window (0: none)
    std::vector<Frame> frames;
    InputDrop drop;
    bool dropInstalled = false;
    bool pumping = false;
    QPointer<QLabel> label;

    State() { frames.reserve(8); }
};

State& st() {
    static State s;
    return s;
}

// The command running now: the newest, unless a modal window opened since.
Frame* active() {
    State& s = st();
    if (s.frames.empty() || s.frames.back().depth != s.base) return nullptr;
    return &s.frames.back();
}

void installDrop() {
    State& s = st();
    if (s.dropInstalled || !qApp) return;
    qApp->installEventFilter(&s.drop);
    s.dropInstalled = true;
}

void removeDrop() {
    State& s = st();
    if (!s.dropInstalled) return;
    if (qApp) qApp->removeEventFilter(&s.drop);
    s.dropInstalled = false;
}

void startDropping(Frame& f) {
    f.dropping = true;
    installDrop();
}

// Paints what waits to be painted; input that arrived meanwhile is dropped on the way.
void pump() {
    State& s = st();
    if (s.pumping) return;
    s.pumping = true;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    s.pumping = false;
}

QWidget* shownWindow(QWidget* w) {
    w = w ? w->window() : nullptr;
    return w && w->isVisible() ? w : nullptr;
}

// The window the command came from, else the one the operator works in.
QWidget* hostWindow(const Frame& f) {
    if (const auto* o = f.origin.data(); o && o->isWidgetType())
        if (QWidget* w = shownWindow(const_cast<QWidget*>(static_cast<const QWidget*>(o))))
            return w;
    if (QWidget* w = shownWindow(QApplication::activeWindow())) return w;
    return shownWindow(QApplication::focusWidget());
}

void placeLabel(QLabel* label) {
    const QWidget* host = label->parentWidget();
    label->adjustSize();
    const int width = qMin(qMax(label->width(), 220), host->width());
    label->resize(width, label->height());
    label->move((host->width() - width) / 2, qMax(0, host->height() - label->height() - 30));
    label->raise();
}

void showLabel(Frame& f) {
    QWidget* host = hostWindow(f);
    if (!host) return;
    State& s = st();
    if (!s.label) {
        auto* label = new QLabel(host);
        label->setObjectName(QStringLiteral("LabelBusy"));
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        label->setFrameShape(QFrame::Box);
        label->setMargin(8);
        label->setBackgroundRole(QPalette::ToolTipBase);
        label->setForegroundRole(QPalette::ToolTipText);
        label->setAutoFillBackground(true);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        s.label = label;
    } else if (s.label->parentWidget() != host) {
        s.label->setParent(host);
    }
    s.label->setText(f.progress.isEmpty() ? kWorking : f.progress);
    placeLabel(s.label);
    s.label->show();
    f.labelShown = true;
}

void showBusy(Frame& f) {
    if (!f.cursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        f.cursor = true;
    }
    showLabel(f);
}

// Repaints when the last repaint is long enough ago; from then on input is dropped.
void pumpIfDue(std::size_t index) {
    Frame& f = st().frames[index];
    const qint64 t = f.clock.elapsed();
    if (t - f.lastPumpMs < kPumpEveryMs) return;
    f.lastPumpMs = t;
    if (!f.cursor && t >= kBusyShowAfterMs) showBusy(f);
    startDropping(f);
    pump();
}

void finish(Frame& f) {
    // Whatever was clicked or typed while the command held the windows is dropped now, not
    // handled once control is back in the event loop.
    if (f.dropping || f.clock.elapsed() >= kBusyDropAfterMs) {
        startDropping(f);
        pump();
    }
    removeDrop();
    State& s = st();
    if (f.labelShown && s.label) s.label->hide();
    if (f.cursor) QApplication::restoreOverrideCursor();
}

}  // namespace

BusyCommand::BusyCommand(const QObject* origin) {
    State& s = st();
    if (s.depth == s.base) {
        s.frames.emplace_back();
        Frame& f = s.frames.back();
        f.depth = s.depth;
        if (origin) f.origin = origin;
        f.clock.start();
        frame_ = int(s.frames.size()) - 1;
    }
    ++s.depth;
}

BusyCommand::~BusyCommand() {
    State& s = st();
    --s.depth;
    if (frame_ < 0) return;
    try {
        finish(s.frames[std::size_t(frame_)]);
    } catch (...) {
    }
    s.frames.resize(std::size_t(frame_));
}

BusyPause::BusyPause() : savedBase_(st().base) {
    State& s = st();
    if (Frame* f = active()) {
        paused_ = true;
        removeDrop();
        if (f->cursor) QApplication::restoreOverrideCursor();
    }
    s.base = s.depth;
}

BusyPause::~BusyPause() {
    State& s = st();
    s.base = savedBase_;
    if (!paused_) return;
    Frame* f = active();
    if (!f) return;
    f->clock.restart();
    f->lastPumpMs = -kPumpEveryMs;  // the next tick repaints what the window covered
    if (f->dropping) installDrop();
    if (f->cursor) QApplication::setOverrideCursor(Qt::WaitCursor);
    if (f->labelShown) showLabel(*f);
}

void busyProgress(const QString& what, int k, int n) {
    Frame* f = active();
    if (!f) return;
    f->progress = QStringLiteral("%1 %2 / %3").arg(what).arg(k).arg(n);
    showBusy(*f);
    pumpIfDue(st().frames.size() - 1);
}

void busyTick() {
    if (active()) pumpIfDue(st().frames.size() - 1);
}

void installBusyHook() { sys::setWaitHook(&busyTick); }

QLabel* busyLabel() { return st().label; }

}  // namespace ui
