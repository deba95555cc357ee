#pragma once

// What a piece of work costs the whole process, all its threads together, read from the kernel, so
// that the layer and a peer that allocates and schedules through other means are measured alike.

#include <optional>
#include <string>

namespace benchmark {
class State;
}

namespace trelk::bench {

// CPU time the process has used so far (user and system, every thread), in seconds.
double processCpuSeconds();

// The process's resident set now (/proc/self/statm), in MB (10^6 bytes); 0 where /proc does not tell.
double residentMB();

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

// The cost to the process of each iteration of a benchmark's work: prepare() with the timing paused,
// begin() and end() around the work. report() sets the counters cpu_ms (CPU time per iteration) and
// peak_mb (the most memory an iteration added, over every run reported under `key` in this
// process, so that a process's first run counts too).
class IterationCost {
public:
    void prepare();
    void begin();
    void end();
    void report(benchmark::State& state, const std::string& key) const;

private:
    std::optional<PeakMemoryProbe> m_memory;
    double m_cpuAtBegin = 0;
    double m_cpuSeconds = 0;
    double m_peakMB = 0;
};

} // namespace trelk::bench
