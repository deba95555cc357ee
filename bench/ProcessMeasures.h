#pragma once

// What a piece of work costs the whole process, all its threads together, read from the kernel, so
// that the layer and a peer that allocates and schedules through other means are measured alike.

namespace trelk::bench {

// CPU time the process has used so far (user and system, every thread), in seconds.
double processCpuSeconds();

// The most memory a piece of work adds to the process: its resident set, not its heap.
class PeakMemoryProbe {
public:
    // Gives freed heap memory back to the system, notes the resident set and resets the process's
    // high-water mark (Linux /proc/self/clear_refs).
    PeakMemoryProbe();
    // The high-water mark since construction above the resident set then, in MB; 0 where /proc
    // does not tell.
    double peakAddedMB() const;

private:
    double m_baselineMB = 0;
};

} // namespace trelk::bench
