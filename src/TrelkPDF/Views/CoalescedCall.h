#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

namespace trelk {

// A call made once from the event loop however often it is asked for before then: a burst of
// scroll, resize and change events leads to one pass over what needs rendering.
class CoalescedCall {
public:
    // `context` owns this call; once it is gone a pending call is dropped.
    CoalescedCall(QObject* context, std::function<void()> call) : m_context(context), m_call(std::move(call)) {}

    void schedule()
    {
        if (m_scheduled)
            return;
        m_scheduled = true;
        QTimer::singleShot(0, m_context, [this] {
            m_scheduled = false;
            m_call();
        });
    }

private:
    QObject* m_context;
    std::function<void()> m_call;
    bool m_scheduled = false;
};

} // namespace trelk
