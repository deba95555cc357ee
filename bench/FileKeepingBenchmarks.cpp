// What keeping a large open file's bytes from other programs costs (Files/StableFile), on a file of
// 205 MB of random bytes made in the temporary folder for the run: opening and keeping it, alone
// (a clone where the temporary folder's file system makes one, otherwise a lease) and while another
// program holds it open for writing (a clone, or a copy made at once); and how long a program that
// opens a leased file for writing waits while it is copied aside. Counters: the megabytes of blocks
// that the process's files without a name hold (a clone's blocks are the file's own, shared), the
// megabytes of free space of the temporary folder's file system they took (a precise figure only
// where nothing else writes to that file system), and the way the file was kept (the label).
//
//     TMPDIR=/mnt/xfs build/bench/trelkpdf_bench --benchmark_filter=KeepFile   # a file system that clones
#include "Files/StableFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace trelk;

namespace {

constexpr qint64 fileSize = qint64(205) << 20;

const QString& largeFile()
{
    static QTemporaryDir folder;
    static const QString path = [] {
        const QString file = folder.filePath(QStringLiteral("large.bin"));
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        std::mt19937_64 generator(1);
        QByteArray block(1 << 20, Qt::Uninitialized);
        for (qint64 written = 0; written < fileSize; written += block.size()) {
            for (qsizetype i = 0; i + 8 <= block.size(); i += 8) {
                const quint64 value = generator();
                std::memcpy(block.data() + i, &value, 8);
            }
            out.write(block);
        }
        return file;
    }();
    return path;
}

double freeMegabytes(const QString& folder)
{
    struct statvfs system {};
    ::statvfs(QFile::encodeName(folder).constData(), &system);
    return double(system.f_bavail) * double(system.f_frsize) / 1e6;
}

// Blocks held by the process's open files that have no name in any folder (the kept copies).
double unnamedFileMegabytes()
{
    qint64 bytes = 0;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& entry : descriptors.entryList(QDir::Files | QDir::System)) {
        struct stat status {};
        if (::fstat(entry.toInt(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0)
            bytes += qint64(status.st_blocks) * 512;
    }
    return double(bytes) / 1e6;
}

const char* keepingName(StableFile::Keeping keeping)
{
    switch (keeping) {
    case StableFile::Keeping::watched:
        return "watched (not kept)";
    case StableFile::Keeping::clone:
        return "clone";
    case StableFile::Keeping::lease:
        return "lease";
    case StableFile::Keeping::copy:
        return "copy";
    }
    return "";
}

// Arg 0: kept alone; 1: while another program holds the file open for writing.
void BM_KeepFile(benchmark::State& state)
{
    const QString& path = largeFile();
    const bool heldForWriting = state.range(0) == 1;
    const int writer = heldForWriting ? ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC) : -1;
    double blocks = 0;
    double taken = 0;
    StableFile::Keeping keeping = StableFile::Keeping::watched;
    for (auto _ : state) {
        state.PauseTiming();
        const double freeBefore = freeMegabytes(QDir::tempPath());
        state.ResumeTiming();
        const std::shared_ptr<StableFile> file = StableFile::open(path);
        file->keep(nullptr);
        state.PauseTiming();
        blocks = unnamedFileMegabytes();
        taken = freeBefore - freeMegabytes(QDir::tempPath());
        keeping = file->keeping();
        state.ResumeTiming();
    }
    if (writer >= 0)
        ::close(writer);
    state.counters["unnamed_files_MB"] = blocks;
    state.counters["disk_taken_MB"] = taken;
    state.SetLabel(keepingName(keeping));
}
BENCHMARK(BM_KeepFile)->ArgName("heldForWriting")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// How long a program that opens a kept (leased) file for writing waits: the copy aside.
void BM_KeepFileWriterWaits(benchmark::State& state)
{
    const QString& path = largeFile();
    double blocks = 0;
    StableFile::Keeping keeping = StableFile::Keeping::watched;
    for (auto _ : state) {
        state.PauseTiming();
        const std::shared_ptr<StableFile> file = StableFile::open(path);
        file->keep(nullptr);
        keeping = file->keeping();
        state.ResumeTiming();
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        state.PauseTiming();
        ::close(writer);
        blocks = unnamedFileMegabytes();
        state.ResumeTiming();
    }
    state.counters["unnamed_files_MB"] = blocks;
    state.SetLabel(keepingName(keeping));
}
BENCHMARK(BM_KeepFileWriterWaits)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
