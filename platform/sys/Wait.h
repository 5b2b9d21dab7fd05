#pragma once
// What a blocking wait on a server does meanwhile. The commands run on the main thread and wait
// for the database, the HTTP servers and the mail server there; every such wait calls
// waitTick() at least every kWaitTickMs while nothing has arrived, so the layer that owns the
// windows can keep them painted. The layers that wait know nothing of windows: they only tick.

#include <functional>

namespace sys {

// The longest a blocking wait may go without calling waitTick().
constexpr int kWaitTickMs = 100;

// Sets what waitTick() runs (empty: nothing). The hook must not throw and must not start
// another command: it may only repaint.
void setWaitHook(std::function<void()> hook);

// Runs the hook, if one is set. Safe to call from the main thread only; a call from any other
// thread does nothing.
void waitTick() noexcept;

}  // namespace sys
