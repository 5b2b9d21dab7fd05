#pragma once
// The busy state of a command. The outermost guard() of the event being handled is one command
// of the operator's (a button, a menu entry, a navigator action, a row move that reads the
// server). Commands run on the main thread and wait there; while one waits on a server (the
// waits tick sys::waitTick) or walks a batch (busyProgress):
//  - the busy cursor shows over every window of the program;
//  - the windows are repainted, so a dialog that closed does not stay drawn;
//  - mouse clicks and key presses meant for the program's windows are dropped, never kept for
//    later: a second press made because nothing seemed to happen triggers nothing;
//  - a label at the bottom of the command's window says that work goes on, and where a batch
//    is ("Comanda 3 / 200").
// All of it ends with the command, also when the command ends by an error. A modal window that
// the command opens (through the modal runner) takes input as usual, under the normal cursor;
// a handler run inside it is a command of its own. A command that ends quickly shows nothing
// and, having processed no events, keeps what was typed meanwhile.

#include <QString>

class QLabel;
class QObject;

namespace ui {

// How long a command runs before the busy cursor and label show.
constexpr int kBusyShowAfterMs = 100;
// A command that held the windows this long drops the input that waits when it ends, even
// when it never ticked.
constexpr int kBusyDropAfterMs = 100;

// The busy state of the guard level it is made at; the outermost level is a command. origin
// (the button, field, ... whose event runs the command; may be null) names the window that
// shows the label.
class BusyCommand {
  public:
    explicit BusyCommand(const QObject* origin = nullptr);
    ~BusyCommand();
    BusyCommand(const BusyCommand&) = delete;
    BusyCommand& operator=(const BusyCommand&) = delete;

  private:
    int frame_ = -1;  // the command's place on the stack of commands; -1: not a command
};

// While a modal window waits for the operator: the command that opened it looks idle (normal
// cursor, input taken), and handlers inside the window are commands of their own.
class BusyPause {
  public:
    BusyPause();
    ~BusyPause();
    BusyPause(const BusyPause&) = delete;
    BusyPause& operator=(const BusyPause&) = delete;

  private:
    int savedBase_;
    bool paused_ = false;
};

// Where the running batch is: "<what> <k> / <n>" (what: "Comanda") in the busy label until the
// command ends. Outside a command it does nothing.
void busyProgress(const QString& what, int k, int n);

// Repaints the windows and drops input if a command is running and the last repaint is long
// enough ago; what sys::waitTick runs once installBusyHook has set it (ui::Application does).
void busyTick();
void installBusyHook();

// The label of the busy state (null until one was shown); for tests.
QLabel* busyLabel();

}  // namespace ui
