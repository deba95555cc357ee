/*
 * Keeps due calls in an unsorted list; advance repeatedly takes the earliest one due by the
 * target, sets the time to its due time and runs it, so a call scheduled from inside another
 * within the window runs too.
 */
#include "Support/ManualStatusClock.h"

#include <algorithm>

namespace trelk::test {

void ManualStatusClock::callAfter(int milliseconds, const QObject* owner, std::function<void()> call)
{
    // hasOwner keeps an ownerless call apart from one whose owner has since died, which the
    // QPointer alone cannot tell.
    m_calls.push_back({m_now + milliseconds, owner != nullptr, const_cast<QObject*>(owner), std::move(call)});
}

void ManualStatusClock::advance(int milliseconds)
{
    const qint64 target = m_now + milliseconds;
    for (;;) {
        // The first of equal times: calls due together run in the order they were made.
        const auto next = std::min_element(m_calls.begin(), m_calls.end(),
                                           [](const Call& a, const Call& b) { return a.due < b.due; });
        if (next == m_calls.end() || next->due > target)
            break;
        Call due = std::move(*next);
        m_calls.erase(next);
        m_now = due.due;
        if (!due.hasOwner || due.owner)
            due.call();
    }
    m_now = target;
}

int ManualStatusClock::pendingCalls() const
{
    return int(std::count_if(m_calls.begin(), m_calls.end(), [](const Call& call) { return !call.hasOwner || call.owner; }));
}

} // namespace trelk::test
