#pragma once

// What the widget benchmarks measure around the event loop: the longest time it was away while
// scrolling, and the memory the process reached.

#include <QElapsedTimer>
#include <QTimer>

class QAbstractScrollArea;

namespace trelk::bench {

// The largest resident set of the process so far, in MB (0 where /proc does not tell).
double peakResidentMB();

// A 1 ms timer on the calling thread, from construction on: how late its beats came is how long the
// event loop was away. A loop waiting for events is woken every millisecond by it, so waiting never
// oversleeps.
class Heartbeat {
public:
    Heartbeat();
    // The longest time the event loop was away so far.
    double longestStallMs() const { return m_longestStallMs; }

private:
    QElapsedTimer m_clock;
    qint64 m_lastBeat = 0;
    double m_longestStallMs = 0;
    QTimer m_timer;
};

struct ScrollRun {
    double seconds = 0;
    // The longest time the event loop was away: how late a 1 ms heartbeat came.
    double longestStallMs = 0;
};

// Scrolls `area` by `step` pixels per 16 ms frame from where it stands to the end.
ScrollRun scrollToEnd(QAbstractScrollArea& area, int step);

} // namespace trelk::bench
