/*
 * Reads the process's peak resident memory from /proc/self/status and times event-loop stalls with
 * a 1 ms Heartbeat timer. scrollToEnd steps a scroll bar from a 16 ms timer and spins the loop
 * until the bottom, with a Heartbeat alive for the whole run.
 */
#include "EventLoopMeasures.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace trelk::bench {

double peakResidentMB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

Heartbeat::Heartbeat()
{
    m_clock.start();
    m_lastBeat = m_clock.nsecsElapsed();
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const qint64 now = m_clock.nsecsElapsed();
        // Each beat is due 1 ms after the previous one, so that interval is subtracted from the
        // gap.
        m_longestStallMs = std::max(m_longestStallMs, (now - m_lastBeat) / 1e6 - 1.0);
        m_lastBeat = now;
    });
    m_timer.start(1);
}

ScrollRun scrollToEnd(QAbstractScrollArea& area, int step)
{
    ScrollRun run;
    bool done = false;
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, [&] {
        QScrollBar* bar = area.verticalScrollBar();
        if (bar->value() >= bar->maximum()) {
            done = true;
            return;
        }
        bar->setValue(bar->value() + step);
    });
    QElapsedTimer clock;
    clock.start();
    const Heartbeat heartbeat;
    frames.start(16);
    while (!done)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.longestStallMs = heartbeat.longestStallMs();
    return run;
}

} // namespace trelk::bench
