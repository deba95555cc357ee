#include "Engine/PageWorkers.h"

#include "Background/BackgroundExecutor.h"
#include "Engine/TesseractRecognizer.h"
#include "Files/FileAccess.h"
#include "PDF/PDFError.h"

#include <QThread>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <vector>

namespace trelk::PageWorkers {

namespace {

// A snapshot that does not open fails the run as a PDFError, as the pages' work does.
std::shared_ptr<PDFDocument> openSnapshot(const PDFDocumentSnapshot& snapshot)
{
    try {
        return snapshot.openOrThrow();
    } catch (const FileAccessError& error) {
        throw PDFError(error.errorDescription().toStdString());
    }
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
    // Helpers stop with the job that called: the stop token of the calling thread.
    const std::stop_token token = BackgroundExecutor::currentStopToken();
    // A recogniser loaded for one position serves the next ones; all are freed when the run ends.
    const TesseractRecognizer::RecognitionRun recognitionRun;

    if (workerCount == 1) {
        auto document = openSnapshot(snapshot);
        for (int position = 0; position < count; ++position) {
            BackgroundExecutor::throwIfStopped();
            if (starting)
                starting(position);
            work(*document, position);
        }
        return;
    }

    // What the calling thread shares with its helpers. A helper that starts after the call has
    // ended touches nothing of the caller (whose frame is gone by then).
    struct Shared {
        std::mutex mutex;
        std::condition_variable helpersLeft;
        int next = 0;
        bool stopped = false;
        bool ended = false;
        int helpersInside = 0;
        std::map<int, std::exception_ptr> failures;
    };
    const auto shared = std::make_shared<Shared>();

    const auto worker = [&] {
        std::shared_ptr<PDFDocument> document;
        int position = -1;
        try {
            document = openSnapshot(snapshot);
        } catch (...) {
            const std::lock_guard lock(shared->mutex);
            shared->stopped = true;
            shared->failures.emplace(-1, std::current_exception());
            return;
        }
        for (;;) {
            {
                const std::lock_guard lock(shared->mutex);
                if (shared->stopped || shared->next >= count)
                    return;
                position = shared->next++;
                try {
                    BackgroundExecutor::throwIfStopped();
                    if (starting)
                        starting(position);
                } catch (...) {
                    shared->stopped = true;
                    shared->failures.emplace(position, std::current_exception());
                    return;
                }
            }
            try {
                work(*document, position);
            } catch (...) {
                const std::lock_guard lock(shared->mutex);
                shared->stopped = true;
                shared->failures.emplace(position, std::current_exception());
                return;
            }
        }
    };

    // The calling thread works too, so the run ends even when no helper gets a thread (the
    // executor keeps its last thread for interactive work).
    BackgroundExecutor& executor = BackgroundExecutor::shared();
    for (int i = 1; i < workerCount; ++i) {
        executor.submit(BackgroundExecutor::backgroundPriority, std::stop_source(std::nostopstate), token,
                        [shared, &worker] {
                            {
                                const std::lock_guard lock(shared->mutex);
                                if (shared->ended)
                                    return;
                                ++shared->helpersInside;
                            }
                            worker();
                            const std::lock_guard lock(shared->mutex);
                            --shared->helpersInside;
                            shared->helpersLeft.notify_all();
                        },
                        {});
    }
    BackgroundExecutor::runAs(token, worker);
    {
        std::unique_lock lock(shared->mutex);
        shared->ended = true;
        shared->helpersLeft.wait(lock, [&] { return shared->helpersInside == 0; });
    }
    if (!shared->failures.empty())
        std::rethrow_exception(shared->failures.begin()->second);
}

} // namespace trelk::PageWorkers
