/*
 * Reads what work costs the process from the kernel: CPU time for every thread from the process
 * CPU clock, and memory from /proc. PeakMemoryProbe trims the heap, notes VmRSS and resets VmHWM
 * by writing 5 to clear_refs, so peakAddedMB is the new high-water mark above that baseline.
 * IterationCost adds up CPU time between begin and end. Once prepare has made its probe, it also
 * keeps the largest peak seen, and report folds that peak into one maximum per key for the whole
 * process.
 */
#include "ProcessMeasures.h"

#include <QFile>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <map>
#include <unistd.h>

namespace trelk::bench {

namespace {

double statusFieldMB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // Values in /proc/self/status are in kB, so "VmHWM:   51200 kB" gives 51200 / 1024 = 50 MB.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').front().toDouble() / 1024.0;
    }
    return 0;
}

} // namespace

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double residentMB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second statm field counts resident pages, so 5000 pages of 4096 bytes give 20.48 MB.
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

PeakMemoryProbe::PeakMemoryProbe()
{
    malloc_trim(0);
    m_baselineMB = statusFieldMB("VmRSS:");
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

double PeakMemoryProbe::peakAddedMB() const
{
    return std::max(0.0, statusFieldMB("VmHWM:") - m_baselineMB);
}

void IterationCost::prepare()
{
    m_memory.emplace();
}

void IterationCost::begin()
{
    m_cpuAtBegin = processCpuSeconds();
}

void IterationCost::end()
{
    m_cpuSeconds += processCpuSeconds() - m_cpuAtBegin;
    if (m_memory)
        m_peakMB = std::max(m_peakMB, m_memory->peakAddedMB());
}

void IterationCost::report(benchmark::State& state, const std::string& key) const
{
    static std::map<std::string, double> peakByKey;
    double& peak = peakByKey[key];
    peak = std::max(peak, m_peakMB);
    state.counters["cpu_ms"] = benchmark::Counter(m_cpuSeconds * 1e3, benchmark::Counter::kAvgIterations);
    state.counters["peak_mb"] = peak;
}

} // namespace trelk::bench
