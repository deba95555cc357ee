// The session's page operations on the 500-page document. Each changes the document in place and
// records what undoes it; "undo_bytes" is what the history holds after the operation (its records,
// with any replaced documents they keep, counted as their saved size).
#include "BenchFixtures.h"

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFDocument.h"

#include <benchmark/benchmark.h>

using namespace trelk;
using namespace trelk::bench;

namespace {

// Adds up each undo record's own size (sizeof, which leaves out anything the record owns on the
// heap). For document-snapshot records it also adds the engine's bytes for the recorded page edit
// and the saved size of each kept document. Records of any other kind count only their own size.
qint64 undoHistoryBytes(const TrelkDocumentSession& session)
{
    qint64 bytes = 0;
    for (const TrelkUndoRecord& record : session.undoStack()) {
        bytes += qint64(sizeof(record));
        const auto* snapshot = record.as<TrelkUndoRecord::DocumentSnapshot>();
        if (!snapshot)
            continue;
        // A page edit of 0 means the record holds none, so nothing is added for it.
        if (snapshot->pageEdit != 0)
            bytes += session.document()->editBytes(snapshot->pageEdit);
        // Either kept document may be null. Each one present is counted once, as the size of its
        // data representation.
        for (const auto& kept : {snapshot->beforeDocument, snapshot->afterDocument}) {
            if (kept)
                bytes += kept->dataRepresentation().size();
        }
    }
    return bytes;
}

enum class PageOperation { deleteFive, moveOne, rotateFive };

// One session serves every round. Each round performs the operation, checks that exactly one undo
// record was made, measures the history and undoes the operation. The size check only passes if
// the previous round's undo left the stack empty.
void BM_SessionPageOperation(benchmark::State& state, PageOperation operation)
{
    auto document = PDFDocument::openFile(fixturePath(Fixture::text500));
    if (!document) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    TrelkDocumentSession session(document, fixturePath(Fixture::text500));
    // All five are pages of the 500-page fixture. Pages 250 and 251 are neighbours, so the run of
    // selected pages has two members there.
    const std::set<int> fivePages{10, 120, 250, 251, 480};
    qint64 historyBytes = 0;
    for (auto _ : state) {
        switch (operation) {
        case PageOperation::deleteFive:
            session.setSelectedPageIndices(fivePages);
            session.deleteSelectedOrCurrentPage();
            break;
        case PageOperation::moveOne:
            // Moves page 10 to index 400, one record with no selection needed.
            session.reorderPage(10, 400);
            break;
        case PageOperation::rotateFive:
            session.setSelectedPageIndices(fivePages);
            session.rotateCurrentOrSelectedPages(90);
            break;
        }
        state.PauseTiming();
        // Skips the run when the operation recorded no undo step or more than one.
        if (session.undoStack().size() != 1) {
            state.SkipWithError("the operation recorded no undo step");
            break;
        }
        // Runs with timing paused, so reading kept documents' data never counts in the operation's
        // time.
        historyBytes = undoHistoryBytes(session);
        // Back to the 500 pages for the next round; undo is measured on its own below.
        session.undo();
        state.ResumeTiming();
    }
    // Reports the last round's figure. Every round starts from the same document, so each round
    // measures the same thing.
    state.counters["undo_bytes"] = double(historyBytes);
}

// Undo of a page operation: the deleted pages go back in place.
void BM_SessionUndoPageOperation(benchmark::State& state)
{
    auto document = PDFDocument::openFile(fixturePath(Fixture::text500));
    if (!document) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    TrelkDocumentSession session(document, fixturePath(Fixture::text500));
    // The delete runs with timing paused, so only the undo is timed. The same five pages are
    // removed from the restored document each round.
    for (auto _ : state) {
        state.PauseTiming();
        session.setSelectedPageIndices({10, 120, 250, 251, 480});
        session.deleteSelectedOrCurrentPage();
        state.ResumeTiming();
        session.undo();
    }
    // Checked once after all rounds. A page count other than the fixture's means some undo left
    // pages missing.
    if (session.pageCount() != fixturePageCount(Fixture::text500))
        state.SkipWithError("undo did not bring the pages back");
}

// What twenty page operations in a row leave in the undo history.
void BM_SessionUndoHistoryOfTwentyOperations(benchmark::State& state)
{
    qint64 historyBytes = 0;
    // Each round opens the document and builds the session with timing paused, so each history
    // starts empty. Even steps move page step to 300 + step (0 to 300, up to 18 to 318). Odd steps
    // turn pages step and step + 50 (1 and 51, up to 19 and 69).
    for (auto _ : state) {
        state.PauseTiming();
        auto document = PDFDocument::openFile(fixturePath(Fixture::text500));
        TrelkDocumentSession session(document, fixturePath(Fixture::text500));
        state.ResumeTiming();
        for (int step = 0; step < 20; ++step) {
            if (step % 2 == 0) {
                session.reorderPage(step, 300 + step);
            } else {
                session.setSelectedPageIndices({step, step + 50});
                session.rotateCurrentOrSelectedPages(90);
            }
        }
        state.PauseTiming();
        historyBytes = undoHistoryBytes(session);
        state.ResumeTiming();
    }
    state.counters["undo_bytes"] = double(historyBytes);
}

} // namespace

BENCHMARK_CAPTURE(BM_SessionPageOperation, deleteFivePages, PageOperation::deleteFive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SessionPageOperation, moveOnePage, PageOperation::moveOne)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_SessionPageOperation, rotateFivePages, PageOperation::rotateFive)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionUndoPageOperation)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SessionUndoHistoryOfTwentyOperations)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
