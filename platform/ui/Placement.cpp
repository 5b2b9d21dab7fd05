#include "platform/ui/Placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace ui {

namespace {

const char* const kFramePending = "wkPlacementFramePending";
const char* const kWatched = "wkPlacementWatched";

QMargins& lastSeenFrame() {
    static QMargins m;
    return m;
}

QMargins ownFrame(const QWidget* window) {
    const QWindow* handle = window->windowHandle();
    if (!handle || !window->isVisible()) return QMargins();
    // While the window manager is framing a window its frame can read as smaller than the window.
    const QMargins m = handle->frameMargins();
    if (m.left() < 0 || m.top() < 0 || m.right() < 0 || m.bottom() < 0) return QMargins();
    return m;
}

class FramedWatcher : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* w = static_cast<QWidget*>(watched);
        if (event->type() == QEvent::Show && !event->spontaneous()) {
            w->setProperty(kFramePending, true);
        } else if ((event->type() == QEvent::Move || event->type() == QEvent::Resize) &&
                   event->spontaneous() && w->property(kFramePending).toBool() &&
                   !ownFrame(w).isNull()) {
            w->setProperty(kFramePending, false);
            keepInsideScreen(w);
        }
        return false;
    }
};

}  // namespace

QRect availableArea(const QWidget* window) {
    const QScreen* screen = window ? window->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameMargins(const QWidget* window) {
    const QMargins own = window ? ownFrame(window) : QMargins();
    if (!own.isNull()) {
        lastSeenFrame() = own;
        return own;
    }
    return lastSeenFrame();
}

QSize largestClientSize(const QWidget* window) {
    const QRect area = availableArea(window);
    const QMargins m = frameMargins(window);
    return QSize(qMax(0, area.width() - m.left() - m.right()),
                 qMax(0, area.height() - m.top() - m.bottom()));
}

void keepInsideScreen(QWidget* window) {
    if (!window || !window->isWindow()) return;
    const QRect area = availableArea(window);
    if (area.isEmpty()) return;
    const QSize most = largestClientSize(window);
    if (window->width() > most.width() || window->height() > most.height())
        window->resize(window->size().boundedTo(most));

    if (ownFrame(window).isNull() && !window->testAttribute(Qt::WA_Moved)) return;
    // pos() is the frame's corner: where the program put it until the window is framed.
    const QMargins m = frameMargins(window);
    const QRect frame(window->pos(), window->size().grownBy(m));
    QPoint to = frame.topLeft();
    if (frame.right() > area.right()) to.rx() -= frame.right() - area.right();
    if (frame.bottom() > area.bottom()) to.ry() -= frame.bottom() - area.bottom();
    to.setX(qMax(to.x(), area.left()));
    to.setY(qMax(to.y(), area.top()));
    if (to == frame.topLeft()) return;
    // move() places a window by its frame's corner, except one made but not framed yet: that one
    // by its client area's corner, wherever its frame will be. Give it the corner the frame leaves.
    if (window->testAttribute(Qt::WA_WState_Created) && ownFrame(window).isNull())
        to += QPoint(m.left(), m.top());
    window->move(to);
}

void keepInsideScreenWhenFramed(QWidget* window) {
    if (window->property(kWatched).toBool()) return;
    window->setProperty(kWatched, true);
    window->installEventFilter(new FramedWatcher(window));
}

void widenFor(QWidget* window, QWidget* part, int width) {
    // The layouts of a hidden window are not redone when it is resized: redo them now, from the
    // window down to part, each from the geometry the one above gave its widget.
    QList<QWidget*> chain;
    for (QWidget* w = part; w; w = w == window ? nullptr : w->parentWidget()) chain.prepend(w);
    for (QWidget* w : chain) {
        if (QLayout* l = w->layout()) {
            l->invalidate();
            l->activate();
        }
    }
    const int lacking = width - part->width();
    if (lacking <= 0) return;
    const int widest = qMax(window->width(), largestClientSize(window).width());
    window->resize(qMin(window->width() + lacking, widest), window->height());
}

}  // namespace ui
