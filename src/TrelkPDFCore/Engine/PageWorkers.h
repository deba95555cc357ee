#pragma once

// Internal to the engines: page-parallel work on a document snapshot.

#include "PDF/PDFDocument.h"

#include <functional>

namespace trelk::PageWorkers {

// One worker per core.
int defaultWorkerCount();

// Calls `work(document, position)` for every position 0 ... count - 1. With more than one worker, the
// calling thread and helpers on the background executor each open the snapshot (their own engine
// context) and take the next position; with one, the calling thread does every position in order.
// `starting(position)` is called just before a position is worked on, one call at a time and in
// position order. The call is a TesseractRecognizer::RecognitionRun: the recognisers its positions
// load serve the later positions and are freed when it ends.
//
// When `work` throws, no further position is started; once every worker has ended, the exception of
// the lowest failed position is rethrown. Throws PDFError when the snapshot does not open, and
// WorkCancelled when the calling thread's job is stopped (checked before every position).
void run(const PDFDocumentSnapshot& snapshot, int count, int workerCount,
         const std::function<void(PDFDocument& document, int position)>& work,
         const std::function<void(int position)>& starting = {});

} // namespace trelk::PageWorkers
