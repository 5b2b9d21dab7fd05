#include "platform/sys/Wait.h"

#include <QCoreApplication>
#include <QThread>

namespace sys {

namespace {
std::function<void()>& hook() {
    static std::function<void()> h;
    return h;
}
bool g_inTick = false;
}  // namespace

void setWaitHook(std::function<void()> h) { hook() = std::move(h); }

void waitTick() noexcept {
    const auto* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    // A wait inside the hook (a paint that reads a server) ticks no further.
    if (g_inTick || !hook()) return;
    g_inTick = true;
    try {
        hook()();
    } catch (...) {
    }
    g_inTick = false;
}

}  // namespace sys
