/*
 * Lets the user pick which kinds of sensitive text to look for (emails, phone numbers, SSNs,
 * dollar amounts) and whether to scan every page or only the current one, then runs a
 * SmartRedactionScan and lists what it found. The toggles and the all-pages box write straight
 * into m_options, which runScan hands to the scan. A stack in the middle shows an empty area, a
 * scanning notice or the result list. refresh() picks that page and the button states from the
 * shared flags m_isScanning, m_hasScanned and m_lastScanFailed and from the candidate and page
 * counts. Marking sends the listed candidates, with the document and revision recorded when they
 * were found, to SmartRedactionScan::markCandidates; closing the sheet by any path detaches a
 * running scan through leaveScan.
 */
#include "Sheets/SmartRedactSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFDocument.h"
#include "Widgets/SheetParts.h"
#include "Widgets/TrelkWidgets.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Workspace/AppWorkspaceState.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace trelk {

namespace {


// Takes the singular template only when count is exactly 1, otherwise the plural, then fills %1
// with the count: 3 gives "Mark 3 Boxes for Redaction", and 0 also takes the plural.
QString pluralised(int count, const QString& plural, const QString& singular)
{
    return (count == 1 ? singular : plural).arg(count);
}

} // namespace

// MARK: Category toggle

RedactionCategoryToggle::RedactionCategoryToggle(const QString& title, const QString& iconName, QWidget* parent)
    : QAbstractButton(parent), m_iconName(iconName)
{
    setText(title);
    // Checkable, so a click flips isChecked, which paintEvent reads and the sheet's toggled
    // connection copies into its options; it starts checked and the sheet then sets it from those
    // options.
    setCheckable(true);
    setChecked(true);
    setFont(TrelkWidgets::uiFont(12.5, QFont::Medium));
    setCursor(Qt::PointingHandCursor);
}

QSize RedactionCategoryToggle::sizeHint() const
{
    // The width is only a starting hint that the grid stretches; the height is one line of text
    // with tilePadding above and below.
    return {200, fontMetrics().height() + 2 * SmartRedactSheet::tilePadding};
}

void RedactionCategoryToggle::paintEvent(QPaintEvent*)
{
    const bool on = isChecked();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel border on pixel centres, so the stroke stays inside
    // the widget and is not clipped at the edges.
    const QRectF tile = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(tile, 8, 8);
    painter.fillPath(shape, on ? TrelkTheme::paperWhite() : TrelkTheme::alabasterSidebar());
    painter.setPen(QPen(on ? TrelkTheme::warmBorder() : TrelkTheme::hairlineBorder(), 1));
    painter.drawPath(shape);

    const int iconSize = 14;
    const double middle = height() / 2.0;
    const QPixmap icon = TrelkWidgets::tintedPixmap(m_iconName, on ? TrelkTheme::redactCrimson() : TrelkTheme::subtleInk(),
                                                  iconSize, devicePixelRatioF());
    // The icon sits 10 pixels from the left edge, centred vertically.
    painter.drawPixmap(QPointF(10, middle - iconSize / 2.0), icon);

    painter.setPen(TrelkTheme::charcoalInk());
    painter.setFont(font());
    // Text starts at 32 (10 inset, 14 icon, 8 gap) and stops 36 short of the right edge, leaving
    // room for the 14-pixel box, its 10-pixel inset and a 12-pixel gap; on a 200-wide tile the
    // text gets 132 pixels and longer titles are elided.
    const QRectF textRect(10 + iconSize + 8, 0, width() - (10 + iconSize + 8) - 36, height());
    painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                     fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));

    // The check mark, painted.
    const QRectF box(width() - 10 - 14, middle - 7, 14, 14);
    // Checked paints a filled gold square with a white tick; unchecked paints only the square's
    // outline, so the state reads without any style sheet.
    if (on) {
        QPainterPath square;
        square.addRoundedRect(box, 3, 3);
        painter.fillPath(square, TrelkTheme::brushedGold());
        QPainterPath tick;
        // The tick's three points are offsets from the box, so it follows the box when the tile's
        // height changes.
        tick.moveTo(box.left() + 3.2, box.center().y() + 0.2);
        tick.lineTo(box.left() + 6, box.bottom() - 3.5);
        tick.lineTo(box.right() - 3, box.top() + 3.8);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(TrelkTheme::warmBorder(), 1.3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
}

// MARK: Sheet

SmartRedactSheet::SmartRedactSheet(TrelkDocumentSession* session, AppWorkspaceState& workspace, QWidget* parent)
    : QDialog(parent), m_session(session), m_workspace(workspace)
{
    SheetParts::prepareSheet(this, QStringLiteral("1-Click Smart Auto-Redact"), sheetSize);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    const SheetParts::Header header = SheetParts::header(
        {QStringLiteral("tools-wizard"), 16, QStringLiteral("1-Click Smart Auto-Redact"),
         QStringLiteral("Scans with Tesseract OCR + regex to mark sensitive entities for permanent redaction"),
         QStringLiteral("Close"), TrelkTheme::redactCrimson()},
        this);
    m_closeButton = header.button;
    // reject goes through the overridden done, so closing from the header also detaches a running
    // scan.
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::reject);
    column->addWidget(header.widget);
    column->addWidget(SheetParts::divider(Qt::Horizontal, this));

    auto* content = new QWidget(this);
    TrelkWidgets::setBackground(content, TrelkTheme::alabasterCanvas());
    auto* contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(16, contentMargin, 16, contentMargin);
    contentColumn->setSpacing(contentSpacing);
    column->addWidget(content, 1);

    // Category grid.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(tileRowSpacing);
    grid->setHorizontalSpacing(8);
    // Each category carries a pointer to its own bool in SmartRedactOptions, so one loop can build
    // every tile and wire it to the right flag.
    struct Category {
        const char* title;
        const char* icon;
        bool SmartRedactOptions::*flag;
    };
    const Category categories[] = {
        {"Emails", "mail-message", &SmartRedactOptions::redactEmails},
        {"Phone Numbers", "phone", &SmartRedactOptions::redactPhones},
        {"Social Security (SSNs)", "user-identity", &SmartRedactOptions::redactSSNs},
        {"Dollar Amounts ($)", "taxes-finances", &SmartRedactOptions::redactDollarAmounts},
    };
    // The bound of 4 must match the number of entries in categories.
    for (int index = 0; index < 4; ++index) {
        const Category& category = categories[index];
        auto* toggle = new RedactionCategoryToggle(QString::fromUtf8(category.title), QString::fromLatin1(category.icon), content);
        toggle->setChecked(m_options.*category.flag);
        const auto flag = category.flag;
        // The member pointer is captured by value because the categories array ends with the
        // constructor, while the connection lasts as long as the tile.
        connect(toggle, &QAbstractButton::toggled, this, [this, flag](bool on) { m_options.*flag = on; });
        // Two columns: Emails at row 0 column 0, Phone Numbers at row 0 column 1, SSNs at row 1
        // column 0, Dollar Amounts at row 1 column 1.
        grid->addWidget(toggle, index / 2, index % 2);
        m_toggles.append(toggle);
    }
    contentColumn->addLayout(grid);

    // Its text depends on the page count and the current page, so refresh sets it rather than this
    // constructor.
    m_allPages = new QCheckBox(content);
    m_allPages->setChecked(m_options.allPages);
    m_allPages->setFont(TrelkWidgets::uiFont(12.5, QFont::Medium));
    SheetParts::setTextColor(m_allPages, TrelkTheme::charcoalInk());
    connect(m_allPages, &QCheckBox::toggled, this, [this](bool on) { m_options.allPages = on; });
    contentColumn->addWidget(m_allPages);

    // Middle section.
    m_middle = new QStackedWidget(content);
    // The blank page is shown before any scan, and after a failed scan when nothing from an
    // earlier scan is listed.
    m_emptyPage = new QWidget(m_middle);
    m_middle->addWidget(m_emptyPage);

    m_scanningPage = new QWidget(m_middle);
    m_scanningPage->setObjectName(QStringLiteral("scanningBox"));
    m_scanningPage->setAttribute(Qt::WA_StyledBackground);
    // The style is scoped to the box's object name so the label inside does not pick up the
    // border; WA_StyledBackground makes the plain QWidget paint that background.
    m_scanningPage->setStyleSheet(QStringLiteral("#scanningBox { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
                                      .arg(TrelkWidgets::css(TrelkTheme::paperWhite()), TrelkWidgets::css(TrelkTheme::hairlineBorder())));
    m_scanningPage->setMinimumHeight(130);
    auto* scanningRow = new QHBoxLayout(m_scanningPage);
    scanningRow->setSpacing(10);
    scanningRow->addStretch(1);
    scanningRow->addWidget(new BusyIndicator(16, TrelkTheme::brushedGold(), m_scanningPage));
    m_scanningText = SheetParts::plainLabel(QStringLiteral("Scanning with Tesseract OCR & regex detectors..."), 12.5,
                                       QFont::Normal, TrelkTheme::charcoalInk(), m_scanningPage);
    scanningRow->addWidget(m_scanningText);
    scanningRow->addStretch(1);
    m_middle->addWidget(m_scanningPage);

    m_resultPage = new QWidget(m_middle);
    auto* resultColumn = new QVBoxLayout(m_resultPage);
    resultColumn->setContentsMargins(0, 0, 0, 0);
    resultColumn->setSpacing(6);
    m_heading = SheetParts::plainLabel(QString(), 12.5, QFont::DemiBold, TrelkTheme::redactCrimson(), m_resultPage);
    resultColumn->addWidget(m_heading);
    auto* scroll = new QScrollArea(m_resultPage);
    scroll->setFixedHeight(listHeight);
    // A step of the arrows or the wheel is one row: the list keeps showing whole rows.
    scroll->verticalScrollBar()->setSingleStep(listRowHeight + listRowSpacing);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always shown, the rows keep the same width whether or not the list is longer
    // than listHeight.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_listContent = new QWidget(scroll);
    TrelkWidgets::setBackground(m_listContent, TrelkTheme::alabasterCanvas());
    m_listLayout = new QVBoxLayout(m_listContent);
    // The 4-pixel right margin keeps the rows off the scroll bar.
    m_listLayout->setContentsMargins(0, 0, 4, 0);
    m_listLayout->setSpacing(listRowSpacing);
    // This stretch stays the last item: rebuildList removes everything before it and inserts rows
    // above it, so the rows pack at the top.
    m_listLayout->addStretch(1);
    scroll->setWidget(m_listContent);
    resultColumn->addWidget(scroll);
    m_middle->addWidget(m_resultPage);
    contentColumn->addWidget(m_middle);

    // One line shows the scan's failure, the notes about unread pages, or the text for a document
    // that changed before marking.
    m_error = SheetParts::errorLine(content);
    contentColumn->addWidget(m_error);
    contentColumn->addStretch(1);

    // Buttons.
    auto* buttons = new QHBoxLayout;
    m_previewButton = new QPushButton(TrelkWidgets::tintedIcon(QStringLiteral("edit-find"), TrelkTheme::charcoalInk(), 14),
                                      QStringLiteral("Preview Matches"), content);
    TrelkSecondaryButtonStyle(false).apply(m_previewButton);
    connect(m_previewButton, &QPushButton::clicked, this, [this] { runScan(false); });
    buttons->addWidget(m_previewButton);
    buttons->addStretch(1);
    // Its label, with the count, and its visibility are set in refresh.
    m_markButton = new QPushButton(content);
    TrelkDestructiveButtonStyle().apply(m_markButton);
    connect(m_markButton, &QPushButton::clicked, this, &SmartRedactSheet::markListedCandidates);
    buttons->addWidget(m_markButton);
    // The doubled ampersand shows as one "&" instead of marking a keyboard mnemonic.
    m_oneClickButton = new QPushButton(TrelkWidgets::tintedIcon(QStringLiteral("view-hidden"), Qt::white, 14),
                                       QStringLiteral("1-Click Scan && Mark Redactions"), content);
    TrelkDestructiveButtonStyle().apply(m_oneClickButton);
    connect(m_oneClickButton, &QPushButton::clicked, this, [this] { runScan(true); });
    buttons->addWidget(m_oneClickButton);
    contentColumn->addLayout(buttons);
    // With auto-default off, no button becomes the dialog's default, so pressing Enter does not
    // click one of them, the destructive ones included.
    for (QPushButton* button : {m_closeButton, m_previewButton, m_markButton, m_oneClickButton})
        button->setAutoDefault(false);

    // A change in the session can change the page count or the current page that the all-pages
    // text shows.
    if (m_session)
        connect(m_session, &TrelkDocumentSession::changed, this, &SmartRedactSheet::refresh);
    refresh();
}

// Covers a sheet destroyed without going through done, so the scan's finished handler never
// reaches a deleted sheet.
SmartRedactSheet::~SmartRedactSheet()
{
    leaveScan();
}

void SmartRedactSheet::done(int result)
{
    // Every close path (accept, reject) ends here, so the scan is detached before the dialog
    // closes.
    leaveScan();
    QDialog::done(result);
}

void SmartRedactSheet::leaveScan()
{
    // All of the scan's connections to this sheet are cut before the scan is told to continue
    // alone. A second call does nothing, because m_runningScan is null by then.
    if (m_runningScan) {
        disconnect(m_runningScan, nullptr, this, nullptr);
        m_runningScan->continueWithoutSheet();
    }
    m_runningScan = nullptr;
    m_isScanning = false;
}

QString SmartRedactSheet::middleSection() const
{
    // Names the shown middle page for checks from outside: "scanning", "result" or "none".
    if (m_middle->currentWidget() == m_scanningPage)
        return QStringLiteral("scanning");
    if (m_middle->currentWidget() == m_resultPage)
        return QStringLiteral("result");
    return QStringLiteral("none");
}

QStringList SmartRedactSheet::listedRows() const
{
    QStringList rows;
    // A row reads kind|text|Page n with a one-based page, so a match on page index 0 ends in "Page
    // 1".
    for (const RedactionCandidate& candidate : m_candidates)
        rows << QStringLiteral("%1|%2|Page %3").arg(rawValue(candidate.kind), candidate.matchedText).arg(candidate.pageIndex + 1);
    return rows;
}

void SmartRedactSheet::refresh()
{
    // With no session the text reads as 0 pages and Page 1; with 5 pages and current index 2 it
    // reads "Scan all 5 pages (uncheck for Page 3 only)".
    const int pageCount = m_session ? m_session->pageCount() : 0;
    const int currentPage = m_session ? m_session->currentPageIndex() + 1 : 1;
    m_allPages->setText((pageCount == 1 ? QStringLiteral("Scan all %1 page (uncheck for Page %2 only)")
                                        : QStringLiteral("Scan all %1 pages (uncheck for Page %2 only)"))
                            .arg(pageCount)
                            .arg(currentPage));

    // Scanning wins. Otherwise the result page shows after a scan unless it failed with nothing
    // listed, so a failed rescan keeps the earlier list in view.
    if (m_isScanning)
        m_middle->setCurrentWidget(m_scanningPage);
    else if (m_hasScanned && !(m_lastScanFailed && m_candidates.empty()))
        m_middle->setCurrentWidget(m_resultPage);
    else
        // A failed scan with nothing listed before shows its error, never "nothing found".
        m_middle->setCurrentWidget(m_emptyPage);

    // With nothing found, unread pages choose the heading: with 3 pages scanned and 1 unread it
    // says the pages that could be read held nothing; with all of them unread it names one page or
    // all pages.
    const int count = int(m_candidates.size());
    if (count > 0) {
        m_heading->setText(pluralised(count, QStringLiteral("Found %1 sensitive items:"), QStringLiteral("Found %1 sensitive item:")));
        SheetParts::setTextColor(m_heading, TrelkTheme::redactCrimson());
    } else if (m_unreadPageCount == 0) {
        m_heading->setText(QStringLiteral("No matching sensitive items found."));
        SheetParts::setTextColor(m_heading, TrelkTheme::warmMutedInk());
    } else {
        // Finding nothing on a page that could not be read proves nothing.
        if (m_unreadPageCount < m_scannedPageCount)
            m_heading->setText(QStringLiteral("No matching sensitive items found on the pages that could be read."));
        else if (m_scannedPageCount == 1)
            m_heading->setText(QStringLiteral("The page could not be read in full."));
        else
            m_heading->setText(QStringLiteral("No page could be read in full."));
        SheetParts::setTextColor(m_heading, TrelkTheme::redactCrimson());
    }

    m_previewButton->setEnabled(!m_isScanning);
    // Mark shows only with candidates and one-click only without, so the two destructive buttons
    // never show together; both scan buttons are disabled while a scan runs.
    m_markButton->setVisible(count > 0);
    m_markButton->setText(pluralised(count, QStringLiteral("Mark %1 Boxes for Redaction"), QStringLiteral("Mark %1 Box for Redaction")));
    m_oneClickButton->setVisible(count == 0);
    m_oneClickButton->setEnabled(!m_isScanning);
}

// One fixed-height row: the kind as a badge, the match in a monospaced font elided at 300 pixels
// with the full text as its tooltip, and the one-based page.
QWidget* SmartRedactSheet::candidateRow(const RedactionCandidate& candidate, QWidget* parent)
{
    const QString badgeStyle = QStringLiteral("QLabel { color: %1; background-color: %2; border-radius: 8px; padding: 2px 7px; }")
                                   .arg(TrelkWidgets::css(TrelkTheme::redactCrimson()), TrelkWidgets::css(TrelkTheme::redactWash()));
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("candidateRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#candidateRow { background-color: %1; border: 1px solid %2; border-radius: 6px; }")
                           .arg(TrelkWidgets::css(TrelkTheme::paperWhite()), TrelkWidgets::css(TrelkTheme::hairlineBorder())));
    // As high as the list needs for whole rows: the badge with a little room above and below.
    row->setFixedHeight(listRowHeight);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 0);
    QLabel* badge = SheetParts::plainLabel(rawValue(candidate.kind), 10.5, QFont::Bold, TrelkTheme::redactCrimson(), row);
    badge->setStyleSheet(badgeStyle);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    QLabel* text = SheetParts::plainLabel(QString(), 12, QFont::Normal, TrelkTheme::charcoalInk(), row);
    text->setFont(TrelkWidgets::monospacedFont(12));
    text->setText(QFontMetrics(text->font()).elidedText(candidate.matchedText, Qt::ElideRight, 300));
    text->setToolTip(candidate.matchedText);
    layout->addWidget(text, 1);
    layout->addWidget(SheetParts::plainLabel(QStringLiteral("Page %1").arg(candidate.pageIndex + 1), 11, QFont::Normal,
                                        TrelkTheme::warmMutedInk(), row));
    return row;
}

void SmartRedactSheet::rebuildList()
{
    // Takes items from the front until only the trailing stretch is left, deleting each row widget
    // and its layout item.
    while (m_listLayout->count() > 1) {
        QLayoutItem* item = m_listLayout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int position = 0;
    for (const RedactionCandidate& candidate : m_candidates)
        m_listLayout->insertWidget(position++, candidateRow(candidate, m_listContent));
}

void SmartRedactSheet::runScan(bool markImmediately)
{
    // Does nothing without a session or while a scan runs; the disabled buttons are a second guard
    // against this.
    if (!m_session || m_isScanning)
        return;
    std::vector<int> pages;
    // Either every page index from 0 to pageCount−1, or only the current page.
    if (m_options.allPages) {
        for (int index = 0; index < m_session->pageCount(); ++index)
            pages.push_back(index);
    } else {
        pages.push_back(m_session->currentPageIndex());
    }

    m_isScanning = true;
    // The sheet does not count as scanned again until finishScan; the error line is cleared and
    // the notice reset to the text without page numbers.
    m_hasScanned = false;
    SheetParts::showError(m_error, QString());
    m_scanningText->setText(QStringLiteral("Scanning with Tesseract OCR & regex detectors..."));
    refresh();

    auto* scan = new SmartRedactionScan(*m_session, std::move(pages), m_options, markImmediately);
    m_runningScan = scan;
    // The count in the notice follows the scan's progress signal, e.g. "page 2 of 5".
    connect(scan, &SmartRedactionScan::progressed, this, [this](int page, int count) {
        m_scanningText->setText(QStringLiteral("Scanning with Tesseract OCR & regex detectors... page %1 of %2").arg(page).arg(count));
    });
    connect(scan, &SmartRedactionScan::finished, this, [this, scan, markImmediately](const ScanOutcome& outcome) {
        // Cleared first, so a later leaveScan does not touch a scan that has finished.
        m_runningScan = nullptr;
        // The document and revision are recorded only on success; after a failure the earlier ones
        // stay, matching the candidates that stay listed.
        if (outcome.error.isEmpty()) {
            m_candidatesDocument = scan->document();
            m_candidatesRevision = scan->revision();
        }
        finishScan(outcome, markImmediately);
    });
}

void SmartRedactSheet::finishScan(const ScanOutcome& outcome, bool markImmediately)
{
    // Both flags are set before either branch, so refresh leaves the scanning page whether the
    // scan failed or not.
    m_isScanning = false;
    m_hasScanned = true;
    if (!outcome.error.isEmpty()) {
        // The previous result stays listed; the failure is said, not passed off as nothing found.
        m_lastScanFailed = true;
        SheetParts::showError(m_error, QStringLiteral("The scan failed: %1").arg(outcome.error));
        refresh();
        emit scanFinished();
        return;
    }
    m_lastScanFailed = false;
    m_candidates = outcome.result.candidates;
    m_scannedPageCount = outcome.scannedPageCount;
    // The unread count decides the heading and whether 1-click may mark without showing the list.
    m_unreadPageCount = SmartRedactionScan::unreadPageCount(outcome.result);
    // The notes go one per line; with no notes the join is an empty string, the same value runScan
    // uses to clear the line.
    SheetParts::showError(m_error, SmartRedactionScan::unreadPagesNotes(outcome.result).join(QLatin1Char('\n')));
    rebuildList();
    refresh();
    emit scanFinished();

    // Marks are not placed unseen over pages that could not be read: the sheet shows them first.
    if (markImmediately && !m_candidates.empty() && m_unreadPageCount == 0) {
        // The sheet closes only if marking worked; otherwise it stays open with the list and the
        // error.
        if (commitCandidates(m_candidates))
            accept();
    }
}

void SmartRedactSheet::markListedCandidates()
{
    // Marks everything listed, all at once, and closes only on success.
    if (commitCandidates(m_candidates))
        accept();
}

bool SmartRedactSheet::commitCandidates(const std::vector<RedactionCandidate>& candidates)
{
    // With no session there is nothing to mark, and returning true lets the sheet close.
    if (!m_session)
        return true;
    // The candidates go with the document and revision from the scan that found them; a false
    // return is reported with documentChangedText and keeps the sheet open.
    if (!SmartRedactionScan::markCandidates(*m_session, candidates, m_candidatesDocument, m_candidatesRevision)) {
        SheetParts::showError(m_error, SmartRedactionScan::documentChangedText());
        return false;
    }
    return true;
}

} // namespace trelk
