/*
 * Builds the main window around a WorkspaceView and a MenuCommands bound to the window's menu bar,
 * and keeps the window's normal geometry in QSettings. Placement takes two passes. placeOnScreen
 * fits the window with a guessed title-bar frame and installs an event filter on the native
 * window. On the first expose the filter removes itself, and on the next event-loop turn the real
 * frame is measured and the window is fitted again. closeEvent lets the workspace's quit questions
 * veto the close.
 */
#include "Window/TrelkPDFMainWindow.h"

#include "Theme/TrelkTheme.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Window/MenuCommands.h"
#include "Widgets/ScreenFit.h"
#include "Widgets/TrelkWidgets.h"
#include "Window/WorkspaceView.h"
#include "Workspace/AppWorkspaceState.h"
#include "Workspace/FileDialogWorkspacePanels.h"
#include "Workspace/UnsavedChangesQuestion.h"

#include <QAction>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QWindow>

namespace trelk {

TrelkPDFMainWindow::TrelkPDFMainWindow(AppWorkspaceState* workspace, QWidget* parent)
    : QMainWindow(parent)
    , m_workspace(workspace)
{
    setWindowTitle(QStringLiteral("TrelkPDF"));
    TrelkWidgets::setBackground(this, TrelkTheme::alabasterCanvas());
    m_view = new WorkspaceView(workspace, this);
    setCentralWidget(m_view);
    m_view->setMinimumSize(minimumContentSize);
    resize(defaultSize);
    // The quit callback only closes this window, so quitting from the menu still runs closeEvent
    // and its questions.
    m_menus = new MenuCommands(workspace, m_view->sheetPresenter(), menuBar(), [this] { close(); }, this);
    // Find puts the cursor in the search field, also when the bar is already open.
    if (QAction* find = m_menus->action(tr("Find in PDF...")))
        connect(find, &QAction::triggered, m_view->documentArea(), &ActiveDocumentWorkspace::focusSearchField);
}

TrelkPDFMainWindow::~TrelkPDFMainWindow() = default;

void TrelkPDFMainWindow::placeOnScreen(const std::optional<QRect>& saved)
{
    // A saved rect whose centre lies on no current screen falls back to the primary screen, for
    // example after a monitor was removed. With no screen at all the window is left untouched.
    QScreen* screen = saved ? QGuiApplication::screenAt(saved->center()) : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    setScreen(screen);
    const QRect available = screen->availableGeometry();
    // Without a saved rect, the default 1340×860 is centred in the available area.
    QRect wanted = saved.value_or(QRect(QPoint(), defaultSize));
    if (!saved)
        wanted.moveCenter(available.center());
    // The window manager's frame is not known before the window is shown: allow for a title bar.
    const QMargins frame(0, style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this), 0, 0);
    // Both the wanted rect and the minimum include the guessed title bar, so ScreenFit compares
    // frame against frame. The minimum is the larger of the size hint and minimumSize().
    const QRect fitted = ScreenFit::windowFrame(wanted.marginsAdded(frame), available,
                                                minimumSizeHint().expandedTo(minimumSize()).grownBy(frame));
    setGeometry(fitted.marginsRemoved(frame));
    // Fitted again once the window is on screen with its real frame.
    winId();
    if (QWindow* window = windowHandle())
        window->installEventFilter(this);
}

bool TrelkPDFMainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the first expose only; removing the filter at once keeps later exposes from
    // refitting a window the user has moved.
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        windowHandle()->removeEventFilter(this);
        // Deferred to the next event-loop turn, when frameGeometry() includes the window manager's
        // frame. Each margin is the gap between the outer and inner rects: an outer top of 100 and
        // an inner top of 128 give a 28-pixel top margin.
        QTimer::singleShot(0, this, [this] {
            const QRect outer = frameGeometry();
            const QRect inner = geometry();
            fitFrameToScreen(QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                                      outer.bottom() - inner.bottom()));
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void TrelkPDFMainWindow::fitFrameToScreen(const QMargins& frame)
{
    // Maximized or full-screen windows are left to the window manager.
    if (isMaximized() || isFullScreen() || !screen())
        return;
    const QRect available = screen()->availableGeometry();
    const QRect outer = geometry().marginsAdded(frame);
    // A window that already fits, frame included, keeps the place and size it has.
    if (available.contains(outer))
        return;
    const QRect fitted = ScreenFit::windowFrame(outer, available, minimumSizeHint().expandedTo(minimumSize()).grownBy(frame));
    setGeometry(fitted.marginsRemoved(frame));
}

std::optional<QRect> TrelkPDFMainWindow::savedGeometry()
{
    // A missing or unreadable value converts to an invalid QRect, which counts as no saved
    // geometry.
    const QRect rect = QSettings().value(QString::fromLatin1(geometryKey)).toRect();
    if (!rect.isValid())
        return std::nullopt;
    return rect;
}

void TrelkPDFMainWindow::rememberGeometry() const
{
    QSettings settings;
    // normalGeometry() stores the unmaximized rect, so a maximized window is saved at its restored
    // size. sync() writes the value at once.
    settings.setValue(QString::fromLatin1(geometryKey), normalGeometry());
    settings.sync();
}

void TrelkPDFMainWindow::closeEvent(QCloseEvent* event)
{
    // No dock to come back from: closing the window ends the program, after the questions.
    if (m_workspace && !m_workspace->prepareToQuit()) {
        // A false from prepareToQuit keeps the window open and closed() unemitted. When the
        // workspace is already gone, the close goes through.
        event->ignore();
        return;
    }
    event->accept();
    emit closed();
}

} // namespace trelk
