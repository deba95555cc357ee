#pragma once

#include <QObject>

#include <functional>

namespace trelk {

// Runs the status line's delayed work. The program uses Qt's timers; tests hand the session a clock
// they move on themselves instead of waiting out the real seconds.
class StatusClock {
public:
    virtual ~StatusClock() = default;

    // Calls `call` once, `milliseconds` from now, on the calling thread; never once `owner` has been
    // destroyed. Without an owner the call is bound to nothing and always runs.
    virtual void callAfter(int milliseconds, const QObject* owner, std::function<void()> call) = 0;

    // Qt's precise timers.
    static StatusClock& system();
};

} // namespace trelk
