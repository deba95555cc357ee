#include "Engine/PageWorkers.h"

#include "PDF/PDFError.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace trelk::PageWorkers {

namespace {

std::shared_ptr<PDFDocument> openSnapshot(const PDFDocumentSnapshot& snapshot)
{
    auto document = snapshot.open();
    if (!document)
        throw PDFError("The document could not be opened.");
    return document;
}

} // namespace

int defaultWorkerCount()
{
    return std::max(1, QThread::idealThreadCount());
}

void run(const PDFDocumentSnapshot& snapshot, int count, int workerCount,
         const std::function<void(PDFDocument& document, int position)>& work,
         const std::function<void(int position)>& starting)
{
    if (count <= 0)
        return;
    if (workerCount <= 0)
        workerCount = defaultWorkerCount();
    workerCount = std::min(workerCount, count);

    if (workerCount == 1) {
        auto document = openSnapshot(snapshot);
        for (int position = 0; position < count; ++position) {
            if (starting)
                starting(position);
            work(*document, position);
        }
        return;
    }

    std::mutex mutex;
    int next = 0;
    bool stopped = false;
    std::map<int, std::exception_ptr> failures;

    const auto worker = [&] {
        std::shared_ptr<PDFDocument> document;
        int position = -1;
        try {
            document = openSnapshot(snapshot);
        } catch (...) {
            const std::lock_guard lock(mutex);
            stopped = true;
            failures.emplace(-1, std::current_exception());
            return;
        }
        for (;;) {
            {
                const std::lock_guard lock(mutex);
                if (stopped || next >= count)
                    return;
                position = next++;
                if (starting) {
                    try {
                        starting(position);
                    } catch (...) {
                        stopped = true;
                        failures.emplace(position, std::current_exception());
                        return;
                    }
                }
            }
            try {
                work(*document, position);
            } catch (...) {
                const std::lock_guard lock(mutex);
                stopped = true;
                failures.emplace(position, std::current_exception());
                return;
            }
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(workerCount));
    for (int i = 0; i < workerCount; ++i)
        threads.emplace_back(worker);
    for (std::thread& thread : threads)
        thread.join();
    if (!failures.empty())
        std::rethrow_exception(failures.begin()->second);
}

} // namespace trelk::PageWorkers
