#pragma once

// A status clock that stands still until the test moves it on: status-line tests see the timers
// fire at their exact times without waiting for them.

#include "Document/StatusClock.h"

#include <QPointer>

#include <functional>
#include <vector>

namespace trelk::test {

class ManualStatusClock : public StatusClock {
public:
    void callAfter(int milliseconds, const QObject* owner, std::function<void()> call) override;

    // Moves the time on by `milliseconds`, running each call that falls due on the way at its time,
    // earliest first (in the order they were made when due together).
    void advance(int milliseconds);
    qint64 now() const { return m_now; }
    // Calls still to run: those without an owner and those whose owner lives.
    int pendingCalls() const;

private:
    struct Call {
        qint64 due;
        bool hasOwner;
        QPointer<QObject> owner;
        std::function<void()> call;
    };

    qint64 m_now = 0;
    std::vector<Call> m_calls;
};

} // namespace trelk::test
