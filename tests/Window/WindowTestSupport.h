#pragma once

// The real window over a scripted workspace (no dialog of the workspace ever shows), offscreen.

#include "Support/ScriptedWorkspace.h"
#include "Window/TrelkPDFMainWindow.h"

#include <QAbstractScrollArea>
#include <QDialog>

#include <memory>

namespace trelk::test {

// Sets the program's look (style, palette, Breeze icons) once for the test process.
void useProgramLook();

struct WindowFixture {
    WindowFixture();
    ~WindowFixture();

    ScriptedWorkspace workspace;
    std::unique_ptr<TrelkPDFMainWindow> window;

    // Shows the window and waits until it is on screen.
    void show();
};

// Whether the whole of `widget` is in sight within the viewport of `area`.
bool wholeInViewport(QAbstractScrollArea* area, QWidget* widget);
// Brings `control` wholly into sight in the scrolling row `row` by clicking the row's edge buttons
// ("Scroll Left", "Scroll Right") as a user would; false when it cannot be reached that way.
bool revealByMouse(QAbstractScrollArea* row, QWidget* control);

// Leaves exactly `count` redaction marks on the session's first page, as an edit of the document.
void setRedactionMarks(TrelkDocumentSession& session, int count);

// A dialog standing in for a sheet: remembers the session it was built with.
class RecordingSheet : public QDialog {
public:
    RecordingSheet(TrelkDocumentSession* session, QWidget* parent) : QDialog(parent), session(session) {}
    TrelkDocumentSession* session;
};

} // namespace trelk::test
