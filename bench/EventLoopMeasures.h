#pragma once

// What the widget benchmarks measure around the event loop: the longest time it was away while
// scrolling, and the memory the process reached.

class QAbstractScrollArea;

namespace trelk::bench {

// The largest resident set of the process so far, in MB (0 where /proc does not tell).
double peakResidentMB();

struct ScrollRun {
    double seconds = 0;
    // The longest time the event loop was away: how late a 1 ms heartbeat came.
    double longestStallMs = 0;
};

// Scrolls `area` by `step` pixels per 16 ms frame from where it stands to the end.
ScrollRun scrollToEnd(QAbstractScrollArea& area, int step);

} // namespace trelk::bench
