/*
 * Lays out the window's content: the tab bar, a divider, and a stack. The stack shows either the
 * active document's area, with its toolbar and markup ribbon, or an empty state with buttons for
 * opening files. The view follows the workspace. Session and tab changes hand the active session
 * to the document area, toolbar and ribbon and switch the stack page. Alert changes show, update
 * or close a single window-modal message box. A drag carrying local files shows a gold overlay,
 * and a drop opens each file through its own queued request.
 */
#include "Window/WorkspaceView.h"

#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Sheets/QuickGuideWindow.h"
#include "Toolbars/MainToolbarView.h"
#include "Toolbars/MarkupRibbonView.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Window/DocumentTabBar.h"
#include "Sheets/SheetPresenter.h"
#include "Widgets/ModalQueue.h"
#include "Widgets/TrelkWidgets.h"
#include "Workspace/AppWorkspaceState.h"

#include <QDragEnterEvent>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace trelk {

using namespace TrelkWidgets;

namespace {

// Shown over the whole window while a file drag hovers: a dashed gold frame on a gold wash with a
// card in its middle. It lets every mouse event through.
class DropOverlay : public QWidget {
public:
    // Only the centred card is laid out here. The dashed frame and the wash are painted in
    // paintEvent, so they follow whatever size the overlay is given.
    explicit DropOverlay(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        auto* card = new QWidget(this);
        card->setObjectName(QStringLiteral("dropCard"));
        card->setAttribute(Qt::WA_StyledBackground);
        card->setStyleSheet(QStringLiteral("#dropCard { background-color: %1; border-radius: 12px; }").arg(css(TrelkTheme::paperWhite())));
        auto* shadow = new QGraphicsDropShadowEffect(card);
        shadow->setColor(QColor(0, 0, 0, 31));
        shadow->setBlurRadius(20);
        shadow->setOffset(0, 0);
        card->setGraphicsEffect(shadow);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(8);
        auto* symbol = new QLabel(card);
        symbol->setAlignment(Qt::AlignCenter);
        // The icon is rendered at the widget's device pixel ratio so it stays sharp on
        // high-density screens.
        symbol->setPixmap(tintedPixmap(QStringLiteral("document-new"), TrelkTheme::burnishedGold(), 36, devicePixelRatioF()));
        column->addWidget(symbol);
        m_text = plainLabel(tr("Drop PDF or Images to Open in TrelkPDF"), card);
        m_text->setFont(uiFont(16, QFont::Bold));
        m_text->setStyleSheet(QStringLiteral("color: %1;").arg(css(TrelkTheme::charcoalInk())));
        m_text->setAlignment(Qt::AlignCenter);
        column->addWidget(m_text);
        layout->addWidget(card, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The 14-pixel inset keeps the frame clear of the window edge: a 1340×860 overlay gets a
        // 1312×832 frame.
        const QRectF frame = QRectF(rect()).adjusted(14, 14, -14, -14);
        QColor wash = TrelkTheme::softGoldWash();
        wash.setAlphaF(0.28f);
        QPainterPath path;
        path.addRoundedRect(frame, 12, 12);
        painter.fillPath(path, wash);
        QPen pen(TrelkTheme::brushedGold(), 3, Qt::CustomDashLine, Qt::FlatCap, Qt::MiterJoin);
        // Dash lengths are in units of the pen width: 8 points drawn, 5 left out.
        pen.setDashPattern({8.0 / 3.0, 5.0 / 3.0});
        pen.setMiterLimit(10);
        painter.setPen(pen);
        painter.drawPath(path);
    }

private:
    QLabel* m_text = nullptr;
};

} // namespace

WorkspaceView::WorkspaceView(AppWorkspaceState* workspace, QWidget* parent)
    : QWidget(parent)
    , m_workspace(workspace)
{
    setAcceptDrops(true);
    setBackground(this, TrelkTheme::alabasterCanvas());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabBar = new DocumentTabBar(workspace, this);
    column->addWidget(m_tabBar);
    column->addWidget(dividerLine(TrelkTheme::hairlineBorder(), Qt::Horizontal, this));

    // The presenter is created and its sheets registered before the toolbar and ribbon are built,
    // because both are given it.
    m_sheetPresenter = new SheetPresenter(workspace, this, this);
    registerSheets(*m_sheetPresenter);

    m_stack = new QStackedWidget(this);
    // The document area is parented to the stack. The toolbar and ribbon are built without a
    // parent and handed to the document area through setBars.
    m_documentArea = new ActiveDocumentWorkspace(workspace, m_stack);
    m_documentArea->setSidebarFactory(programSidebarFactory());
    m_toolbar = new MainToolbarView(workspace, m_sheetPresenter, [] { QuickGuideWindowController::shared().show(); });
    m_ribbon = new MarkupRibbonView(workspace, m_sheetPresenter);
    m_documentArea->setBars(m_toolbar, m_ribbon);
    // makeEmptyState parents its page to m_stack, so it must run after the stack exists.
    m_emptyState = makeEmptyState();
    m_stack->addWidget(m_documentArea);
    m_stack->addWidget(m_emptyState);
    column->addWidget(m_stack, 1);

    // The overlay is kept out of the layout. setDropTargeted and resizeEvent size it to the whole
    // view, so it covers the tab bar as well as the stack.
    m_dropOverlay = new DropOverlay(this);
    m_dropOverlay->hide();


    connect(workspace, &AppWorkspaceState::activeSessionChanged, this, &WorkspaceView::showActiveSession);
    connect(workspace, &AppWorkspaceState::tabsChanged, this, &WorkspaceView::showActiveSession);
    connect(workspace, &AppWorkspaceState::alertMessageChanged, this, &WorkspaceView::showAlert);
    // Called once directly, so the page and any pending alert match the workspace as it is at
    // construction.
    showActiveSession();
    showAlert();
}

WorkspaceView::~WorkspaceView() = default;

QWidget* WorkspaceView::makeEmptyState()
{
    auto* empty = new QWidget(m_stack);
    setBackground(empty, TrelkTheme::alabasterCanvas());
    auto* column = new QVBoxLayout(empty);
    column->setSpacing(14);
    column->addStretch(1);
    auto* symbol = new QLabel(empty);
    symbol->setAlignment(Qt::AlignCenter);
    symbol->setPixmap(tintedPixmap(QStringLiteral("application-pdf"), TrelkTheme::brushedGold(), 46, devicePixelRatioF()));
    column->addWidget(symbol);
    auto* title = plainLabel(tr("No Document Open"), empty);
    title->setFont(uiFont(18, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: %1;").arg(css(TrelkTheme::charcoalInk())));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    row->addStretch(1);
    auto* open = new QPushButton(tr("Open PDF..."), empty);
    TrelkPrimaryButtonStyle().apply(open);
    connect(open, &QPushButton::clicked, m_workspace, &AppWorkspaceState::presentOpenPDFPanel);
    row->addWidget(open);
    auto* blank = new QPushButton(tr("New Blank PDF"), empty);
    TrelkSecondaryButtonStyle(false).apply(blank);
    connect(blank, &QPushButton::clicked, m_workspace, &AppWorkspaceState::openNewBlankTab);
    row->addWidget(blank);
    auto* import = new QPushButton(tr("Import Images to PDF..."), empty);
    TrelkSecondaryButtonStyle(false).apply(import);
    connect(import, &QPushButton::clicked, m_workspace, &AppWorkspaceState::presentImportImagesPanel);
    row->addWidget(import);
    row->addStretch(1);
    column->addLayout(row);
    column->addStretch(1);
    return empty;
}

void WorkspaceView::showActiveSession()
{
    // With no workspace or no active tab, every part receives a null session and the empty state
    // is shown.
    TrelkDocumentSession* session = m_workspace ? m_workspace->activeSession() : nullptr;
    m_documentArea->setSession(session);
    m_toolbar->setSession(session);
    m_ribbon->setSession(session);
    m_stack->setCurrentWidget(session ? static_cast<QWidget*>(m_documentArea) : m_emptyState);
}

void WorkspaceView::showAlert()
{
    if (!m_workspace)
        return;
    const std::optional<QString> message = m_workspace->alertMessage();
    if (!message) {
        // Clearing the message closes the open box. m_alertBox is reset first, so when the box
        // finishes, its handler no longer sees it as current and does not clear the message a
        // second time.
        if (m_alertBox) {
            QMessageBox* box = m_alertBox;
            m_alertBox = nullptr;
            box->close();
            box->deleteLater();
        }
        return;
    }
    // A new message while a box is open replaces that box's text instead of opening a second box.
    if (m_alertBox) {
        m_alertBox->setText(*message);
        setPlainInformativeText(m_alertBox, m_workspace->alertInformativeText());
        return;
    }
    auto* box = new QMessageBox(QMessageBox::NoIcon, QStringLiteral("TrelkPDF"), *message, QMessageBox::Ok, window());
    box->setTextFormat(Qt::PlainText);
    setPlainInformativeText(box, m_workspace->alertInformativeText());
    box->setWindowModality(Qt::WindowModal);
    m_alertBox = box;
    // However the alert closes, the message is gone.
    connect(box, &QMessageBox::finished, this, [this, box] {
        // Only the current box clears the workspace's message. A box that was closed because the
        // message was already cleared is only deleted.
        if (m_alertBox == box) {
            m_alertBox = nullptr;
            if (m_workspace)
                m_workspace->setAlertMessage(std::nullopt);
        }
        box->deleteLater();
    });
    // After any question or sheet already over the window.
    ModalQueue::of(this)->present(box);
}

QStringList WorkspaceView::droppedLocalFiles(const QMimeData* data)
{
    QStringList files;
    // Only non-empty local file paths count. Remote URLs and data without URLs give an empty list,
    // and every drag handler ignores the event in that case.
    if (!data || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.append(url.toLocalFile());
    }
    return files;
}

void WorkspaceView::setDropTargeted(bool targeted)
{
    if (targeted) {
        // Resized and raised each time it is shown, so it covers the whole view above its other
        // children.
        m_dropOverlay->setGeometry(rect());
        m_dropOverlay->raise();
    }
    m_dropOverlay->setVisible(targeted);
}

void WorkspaceView::dragEnterEvent(QDragEnterEvent* event)
{
    if (droppedLocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setDropTargeted(true);
}

void WorkspaceView::dragMoveEvent(QDragMoveEvent* event)
{
    // Checked again on each move, so data without local files stays refused for the whole drag.
    if (droppedLocalFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void WorkspaceView::dragLeaveEvent(QDragLeaveEvent* event)
{
    // Hides the overlay when the drag leaves the view without a drop.
    setDropTargeted(false);
    QWidget::dragLeaveEvent(event);
}

void WorkspaceView::dropEvent(QDropEvent* event)
{
    // Hidden before the check, so a refused drop clears the overlay too.
    setDropTargeted(false);
    const QStringList files = droppedLocalFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // One open request per file, after the drop has finished, so several images make several tabs.
    for (const QString& file : files) {
        // The lambda captures the workspace pointer by value, so a request that runs after the
        // workspace is gone does nothing. Each request passes a one-file list: dropping two images
        // queues two openFiles calls.
        QMetaObject::invokeMethod(this, [workspace = m_workspace, file] {
            if (workspace)
                workspace->openFiles({file});
        }, Qt::QueuedConnection);
    }
}

void WorkspaceView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The overlay tracks the view's size even while hidden, so it already fits when it is next
    // shown.
    m_dropOverlay->setGeometry(rect());
}

} // namespace trelk
