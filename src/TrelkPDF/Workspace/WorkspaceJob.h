#pragma once

#include "Background/BackgroundExecutor.h"

#include <functional>
#include <utility>

namespace trelk {

// Resolution of recognition, flattening and burnt-in redactions.
inline constexpr double workspaceRasterDPI = 216;

// Runs `work` as a job of `owner` and `deliver` with its outcome on the owner's thread. Nothing is
// delivered when the job was stopped (work may throw WorkCancelled) or the owner is gone by then.
template <typename Outcome>
WorkOwner::JobId startWorkspaceJob(WorkOwner& owner, std::function<Outcome(const Job&)> work,
                                   std::function<void(Outcome)> deliver, int priority = BackgroundExecutor::backgroundPriority)
{
    return owner.start(
        [work = std::move(work), deliver = std::move(deliver)](Job& job) {
            try {
                Outcome outcome = work(job);
                job.post([deliver, outcome = std::move(outcome)]() mutable { deliver(std::move(outcome)); });
            } catch (const WorkCancelled&) {
                // Stopped: nothing to deliver.
            }
        },
        priority);
}

} // namespace trelk
