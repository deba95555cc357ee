/*
 * Shared pieces for the window tests: the program's look applied once per process, a fixture that
 * builds the real main window over a scripted workspace and shows it, a check for whether a widget
 * sits wholly inside a scroll area's viewport, a mouse-driven way to scroll a row until a control
 * is in sight, and a helper that sets the number of redaction marks on a session's first page.
 * revealByMouse finds the row's edge buttons by their accessible names and uses wholeInViewport to
 * decide when to stop clicking.
 */
#include "Window/WindowTestSupport.h"

#include "Annotations/TrelkRedactionAnnotation.h"
#include "App/TrelkPDFApp.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

namespace trelk::test {

void useProgramLook()
{
    // The initializer of a function-local static runs only on the first call, so configure is
    // applied once per test process, however many fixtures are built.
    static const bool configured = [] {
        // The names are read before configure so the two lines after it can put them back.
        const QString organization = QApplication::organizationName();
        const QString name = QApplication::applicationName();
        TrelkPDFApp::configure(*qApp);
        // Settings of the tests stay apart from the program's.
        QApplication::setOrganizationName(organization);
        QApplication::setApplicationName(name);
        return true;
    }();
    Q_UNUSED(configured);
}

WindowFixture::WindowFixture()
{
    useProgramLook();
    // workspace is declared before window in the struct, so the scripted workspace state exists by
    // the time the window is built on it.
    window = std::make_unique<TrelkPDFMainWindow>(workspace.workspace.get());
}

WindowFixture::~WindowFixture()
{
    // The window is destroyed in the destructor body, before any member, so it never outlives the
    // workspace state it was built on.
    window.reset();
}

void WindowFixture::show()
{
    window->show();
    // A window that never appears only warns; the test goes on, and its own checks then fail.
    if (!QTest::qWaitForWindowExposed(window.get()))
        qWarning("the window did not appear");
    QApplication::processEvents();
}

bool wholeInViewport(QAbstractScrollArea* area, QWidget* widget)
{
    // The widget's rectangle in viewport coordinates; a widget cut off at either edge is not
    // contained, so half in view counts as out of sight.
    const QRect shown = QRect(widget->mapTo(area->viewport(), QPoint(0, 0)), widget->size());
    return area->viewport()->rect().contains(shown);
}

namespace {

// The edge button of a scrolling row, by what it says; null when the row shows none.
QToolButton* edgeButton(QWidget* row, const QString& name)
{
    for (QToolButton* button : row->findChildren<QToolButton*>()) {
        if (button->accessibleName() == name && button->isVisible())
            return button;
    }
    return nullptr;
}

} // namespace

bool revealByMouse(QAbstractScrollArea* row, QWidget* control)
{
    // At most 20 clicks, so a row whose buttons stop moving it cannot keep the loop going.
    for (int clicks = 0; clicks < 20 && !wholeInViewport(row, control); ++clicks) {
        // A left edge right of the viewport's origin means the control lies to the right: x = 900
        // in a 600-wide viewport clicks Scroll Right, x = -120 clicks Scroll Left.
        const bool beyondRight = control->mapTo(row->viewport(), QPoint(0, 0)).x() > 0;
        QToolButton* button = edgeButton(row, beyondRight ? QStringLiteral("Scroll Right") : QStringLiteral("Scroll Left"));
        // No visible, enabled button that way means the mouse cannot scroll the row any further in
        // that direction.
        if (!button || !button->isEnabled())
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    return wholeInViewport(row, control);
}

void setRedactionMarks(TrelkDocumentSession& session, int count)
{
    PDFPage page = session.document()->pageAtIndex(0);
    for (const PDFAnnotation& annotation : page.annotations()) {
        if (TrelkRedactionAnnotation::fromAnnotation(annotation))
            page.removeAnnotation(annotation);
    }
    for (int index = 0; index < count; ++index)
        page.addAnnotation(TrelkRedactionAnnotation(QRectF(72, 72 + 40 * index, 120, 24), QStringLiteral("Redaction")).annotation());
    // Reported to the session as a document change, so the window's banner and tab follow the new
    // marks.
    session.notifyDocumentChanged(true);
}

} // namespace trelk::test
