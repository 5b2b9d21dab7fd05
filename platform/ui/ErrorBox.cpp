#include "platform/ui/ErrorBox.h"

#include <QAbstractButton>

#include "platform/db/Connection.h"
#include "platform/db/Error.h"
#include "platform/ui/Busy.h"
#include "platform/ui/Modal.h"

namespace ui {

QString errorBoxText(const QString& message) {
    if (message.isEmpty()) return message;
    if (message.back().unicode() > QChar('.').unicode()) return message + QChar('.');
    return message;
}

QString errorMessage(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const db::Error& e) {
        return e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void showErrorBox(const QString& message) { modal().errorBox(errorBoxText(message)); }

namespace {
int g_actionDepth = 0;
}

ActionScope::ActionScope() noexcept { ++g_actionDepth; }

ActionScope::~ActionScope() {
    if (--g_actionDepth == 0) db::Connection::endAction();
}

bool guard(const std::function<void()>& handler) { return guard(nullptr, handler); }

bool guard(const QObject* origin, const std::function<void()>& handler) {
    ActionScope action;
    QString message;
    {
        // The command is over before its error shows: the box finds the windows idle.
        BusyCommand busy(origin);
        try {
            handler();
            return true;
        } catch (...) {
            message = errorMessage(std::current_exception());
        }
    }
    // Shown outside the catch block: the box runs its own event loop.
    try {
        showErrorBox(message);
    } catch (...) {
        // A failing box must not let the error escape into the event loop.
    }
    return false;
}

QMetaObject::Connection onClick(QAbstractButton* button, std::function<void()> handler) {
    setButtonHasClickHandler(button);
    return QObject::connect(button, &QAbstractButton::clicked, button,
                            [button, handler = std::move(handler)] {
                                if (guard(button, handler)) applyButtonModalResult(button);
                            });
}

}  // namespace ui
