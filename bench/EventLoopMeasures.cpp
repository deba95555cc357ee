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

ScrollRun scrollToEnd(QAbstractScrollArea& area, int step)
{
    ScrollRun run;
    QElapsedTimer heartbeatClock;
    heartbeatClock.start();
    qint64 lastBeat = heartbeatClock.nsecsElapsed();
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = heartbeatClock.nsecsElapsed();
        run.longestStallMs = std::max(run.longestStallMs, (now - lastBeat) / 1e6 - 1.0);
        lastBeat = now;
    });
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
    heartbeat.start(1);
    frames.start(16);
    // The heartbeat wakes the loop every millisecond, so waiting for events never oversleeps.
    while (!done)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    run.seconds = clock.nsecsElapsed() / 1e9;
    return run;
}

} // namespace trelk::bench
