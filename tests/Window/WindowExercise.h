#pragma once

// Drives the real window over one file the way a user would, everything the window layer offers
// at least once: for files that nobody on the project wrote.

#include "Window/WindowTestSupport.h"

#include <QString>

namespace trelk::test {

struct WindowExerciseResult {
    bool opened = false;
    // The alert shown when the file did not open: the sentence, and why.
    QString alert;
    QString alertInformativeText;
    int pageCount = 0;
    // What the window shows at the end: the page view's page count, the thumbnail strip's, and the
    // status bar's page text next to the text the session's state calls for.
    int viewPageCount = 0;
    int stripPageCount = -1;
    QString pageText;
    QString expectedPageText;
    // The file saved after the edits, and the flattened copy; empty when none was written.
    QString savedPath;
    QString flattenedPath;
};

// Opens `path` into a tab of the shown window and, when it opens, goes through every display mode,
// the zoom extremes, each page (at most `pageLimit` of them, spread over the document), keyboard
// scrolling, a text drag and copy, a search, the links of the first page, the sidebar's strip,
// page cards and outline, the page organizer, the canvas tools on the first pages, the page commands
// and undo, the metadata and image export sheets, and saves the result and a flattened copy into
// `outputFolder`.
WindowExerciseResult exerciseInWindow(WindowFixture& fixture, const QString& path, const QString& outputFolder,
                                      int pageLimit = 12);

} // namespace trelk::test
