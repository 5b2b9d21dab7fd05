#pragma once
// The error box and the guard. Every event handler of the program runs inside guard(): an error
// that leaves the handler is shown in the modal error box (one OK button), the command stops
// where it was, and the event loop goes on. No exception ever crosses Qt's event loop.

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <type_traits>

class QAbstractButton;

namespace ui {

// The text the error box shows for message: "." appended when the last character's code is
// above that of "." ("Companie inexistenta" -> "Companie inexistenta."; "Gata!" stays); an
// empty message stays empty.
QString errorBoxText(const QString& message);

// The message carried by an error: what() of a std::exception (UTF-8), the message of the
// program's own error types, a fixed text for anything else.
QString errorMessage(const std::exception_ptr& error);

// Shows message in the error box, through the modal runner.
void showErrorBox(const QString& message);

// Runs handler; an error leaving it is shown in the error box. True when handler ran to its end.
// The outermost guard is an operator's action (see ActionScope) and a command of the operator's,
// busy while it runs (Busy.h); origin (the widget whose event runs it, or null) names the
// window that shows it.
bool guard(const std::function<void()>& handler);
bool guard(const QObject* origin, const std::function<void()>& handler);

// The operator's action: from the start of the outermost handler (a guard, or the application
// delivering an event) to its end, when control goes back to the event loop. Then the database
// sessions held for the action close, also when it ended by an error. Nested scopes do nothing.
class ActionScope {
  public:
    ActionScope() noexcept;
    ~ActionScope();
    ActionScope(const ActionScope&) = delete;
    ActionScope& operator=(const ActionScope&) = delete;
};

// connect() whose handler runs inside guard(). The handler may take the signal's arguments or
// none. context decides the lifetime of the connection, as with QObject::connect.
template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, const QObject* context,
                                       Handler handler) {
    return QObject::connect(sender, signal, context, [sender, handler](auto&&... args) {
        guard(sender, [&] {
            if constexpr (std::is_invocable_v<const Handler&, decltype(args)...>)
                handler(std::forward<decltype(args)>(args)...);
            else
                handler();
        });
    });
}

template <typename Sender, typename Signal, typename Handler>
QMetaObject::Connection connectGuarded(Sender* sender, Signal signal, Handler handler) {
    return connectGuarded(sender, signal, sender, std::move(handler));
}

// The click handler of a button, guarded; when it succeeds, the button's modal result (if any,
// setButtonModalResult) is given to its window, so a failing handler leaves a dialog open.
QMetaObject::Connection onClick(QAbstractButton* button, std::function<void()> handler);

}  // namespace ui
