#include "platform/ui/Application.h"

#include <QAbstractEventDispatcher>

#include "platform/db/Connection.h"
#include "platform/ui/Busy.h"
#include "platform/ui/ErrorBox.h"

namespace ui {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {
    // Control back in an event loop with nothing left to do ends any action still open, also
    // one whose handler neither the guard nor this object delivered (a nested loop's events).
    if (QAbstractEventDispatcher* d = eventDispatcher())
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this,
                [] { db::Connection::endAction(); });
    // A command that waits on a server keeps the windows painted.
    installBusyHook();
}

bool Application::notify(QObject* receiver, QEvent* event) {
    ActionScope action;
    QString message;
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        message = errorMessage(std::current_exception());
    }
    try {
        showErrorBox(message);
    } catch (...) {
    }
    return false;
}

}  // namespace ui
