#include "Sheets/SheetBackgroundWork.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThreadPool>
#include <QWaitCondition>

#include <atomic>

namespace trelk {

struct SheetBackgroundWork::Run::State {
    std::atomic<bool> cancelled = false;
    QMutex mutex;
    QWaitCondition workerEnded;
    bool workerDone = false;
    // Null once cancelled, so that nothing is queued to a receiver about to go.
    QObject* receiver = nullptr;
};

bool SheetBackgroundWork::Run::isCancelled() const
{
    return m_state->cancelled.load();
}

void SheetBackgroundWork::Run::post(std::function<void()> call)
{
    QMutexLocker lock(&m_state->mutex);
    if (!m_state->receiver)
        return;
    // The check on arrival drops calls that were queued before a cancel.
    QMetaObject::invokeMethod(
        m_state->receiver,
        [state = m_state, call = std::move(call)] {
            if (!state->cancelled.load())
                call();
        },
        Qt::QueuedConnection);
}

SheetBackgroundWork::SheetBackgroundWork(QObject* receiver) : m_receiver(receiver) {}

SheetBackgroundWork::~SheetBackgroundWork()
{
    cancel();
}

void SheetBackgroundWork::start(std::function<void(Run&)> work)
{
    cancel();
    auto state = std::make_shared<Run::State>();
    state->receiver = m_receiver;
    m_current = state;
    m_latest = state;
    QThreadPool::globalInstance()->start([state, work = std::move(work)] {
        Run run;
        run.m_state = state;
        work(run);
        QMutexLocker lock(&state->mutex);
        state->workerDone = true;
        state->workerEnded.wakeAll();
    });
}

void SheetBackgroundWork::cancel()
{
    if (!m_current)
        return;
    m_current->cancelled = true;
    QMutexLocker lock(&m_current->mutex);
    m_current->receiver = nullptr;
    lock.unlock();
    m_current.reset();
}

bool SheetBackgroundWork::isRunning() const
{
    return m_current != nullptr;
}

void SheetBackgroundWork::finish()
{
    m_current.reset();
}

void SheetBackgroundWork::waitForDone()
{
    if (const std::shared_ptr<Run::State> state = m_latest) {
        QMutexLocker lock(&state->mutex);
        while (!state->workerDone)
            state->workerEnded.wait(&state->mutex);
    }
    QCoreApplication::sendPostedEvents(m_receiver);
}

} // namespace trelk
