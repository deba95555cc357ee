/*
 * A dialog that compresses the tab's document on a background thread with the chosen preset, then
 * lets the user apply the result to the tab or save it as a file. The constructor builds the
 * preset rows, a working row, a result card, an error line, notices and buttons; refresh alone
 * decides, from m_working, m_result, m_errorText and the session, what is visible and enabled.
 * runCompression starts m_work on a snapshot of the document, and progress and outcome come back
 * through run.post. A result remembers the document and revision it came from, so applying it is
 * refused once the tab has changed.
 */
#include "Sheets/CompressPDFSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFEngineError.h"
#include "Engine/PDFExportEngine.h"
#include "Models/ByteCountFormatter.h"
#include "PDF/PDFError.h"
#include "Widgets/SheetParts.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Widgets/TrelkWidgets.h"
#include "Workspace/AppWorkspaceState.h"

#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace trelk {

namespace {

// Thrown from the progress report to end a compression that nobody waits for any more.
struct CompressionStopped {};

QString pagesText(int count)
{
    // Only a count of exactly one drops the "s": 1 gives "Optimizing 1 page...", 12 gives
    // "Optimizing 12 pages...".
    return QStringLiteral("Optimizing %1 page%2...").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace

CompressPDFSheet::CompressPDFSheet(AppWorkspaceState& workspace, TrelkDocumentSession* session, QWidget* parent)
    : QDialog(parent), m_workspace(workspace), m_session(session)
{
    QVBoxLayout* outer = SheetParts::frame(this,
                                           {QStringLiteral("archive-insert"), 17, QStringLiteral("Compress & Optimize PDF"),
                                            QStringLiteral("Downsample embedded page imagery cleanly for fast email sharing"),
                                            QStringLiteral("Close")},
                                           QSize(490, 400));
    // The three buttons of a result need nearly the whole width: their row reaches 6 points further
    // out than the rows above it.
    outer->setContentsMargins(10, 16, 10, 16);
    outer->setSpacing(10);
    auto* stack = new QVBoxLayout;
    stack->setContentsMargins(6, 0, 6, 0);
    stack->setSpacing(10);
    outer->addLayout(stack, 1);

    // One row per preset in allCases order; m_rows pairs each preset with its row, so refresh can
    // mark the chosen one.
    for (const CompressionPreset preset : allCases<CompressionPreset>()) {
        // A little less inset than the design's 11 points, so that the card and an error line fit
        // under the rows in the fixed height.
        SheetChoiceRow::Look look;
        look.padding = 9;
        auto* row = new SheetChoiceRow(rawValue(preset), subtitle(preset), look);
        row->setObjectName(QStringLiteral("presetRow"));
        // The preset is captured by value, so each row chooses its own preset.
        connect(row, &SheetChoiceRow::clicked, this, [this, preset] { choosePreset(preset); });
        stack->addWidget(row);
        m_rows.emplace_back(preset, row);
    }

    // Every preset draws the pages as pictures: what that costs besides the size.
    m_textLayerNotice = SheetParts::label(
        QStringLiteral("Every page becomes a picture: its text can no longer be selected, searched or copied."), 11.5, QFont::Medium,
        TrelkTheme::redactCrimson());
    m_textLayerNotice->setObjectName(QStringLiteral("textLayerNotice"));
    m_textLayerNotice->setWordWrap(true);
    stack->addWidget(m_textLayerNotice);

    // The working row: progress through the pages, and a way to stop.
    m_workingRow = new QWidget;
    m_workingRow->setObjectName(QStringLiteral("workingRow"));
    auto* working = new QHBoxLayout(m_workingRow);
    working->setContentsMargins(10, 10, 10, 10);
    working->setSpacing(10);
    m_progress = SheetParts::progressBar(90);
    working->addWidget(m_progress, 0, Qt::AlignVCenter);
    m_workingText = SheetParts::label(QString(), 12.5, QFont::Normal, TrelkTheme::charcoalInk());
    m_workingText->setObjectName(QStringLiteral("workingText"));
    working->addWidget(m_workingText);
    working->addStretch(1);
    auto* stopButton = new QPushButton(QStringLiteral("Stop"));
    stopButton->setObjectName(QStringLiteral("stopButton"));
    stopButton->setAutoDefault(false);
    TrelkSecondaryButtonStyle(false).apply(stopButton);
    connect(stopButton, &QPushButton::clicked, this, &CompressPDFSheet::stopCompression);
    working->addWidget(stopButton);
    stack->addWidget(m_workingRow);

    // The result card.
    m_resultCard = new QWidget;
    m_resultCard->setObjectName(QStringLiteral("resultCard"));
    m_resultCard->setAttribute(Qt::WA_StyledBackground);
    auto* card = new QHBoxLayout(m_resultCard);
    card->setContentsMargins(12, 10, 12, 10);
    auto* cardTexts = new QVBoxLayout;
    cardTexts->setSpacing(2);
    m_resultTitle = SheetParts::label(QString(), 12.5, QFont::Bold, TrelkTheme::approvedSage());
    m_resultTitle->setObjectName(QStringLiteral("resultTitle"));
    cardTexts->addWidget(m_resultTitle);
    m_sizeLine = SheetParts::label(QString(), 12.5, QFont::Normal, TrelkTheme::charcoalInk());
    m_sizeLine->setObjectName(QStringLiteral("sizeLine"));
    // A fixed-width font, so the digits of the sizes before and after keep one width.
    QFont monospaced = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    monospaced.setPixelSize(13);
    m_sizeLine->setFont(monospaced);
    cardTexts->addWidget(m_sizeLine);
    m_sizeNote = SheetParts::label(QString(), 11, QFont::Normal, TrelkTheme::warmMutedInk());
    m_sizeNote->setObjectName(QStringLiteral("sizeNote"));
    cardTexts->addWidget(m_sizeNote);
    card->addLayout(cardTexts);
    card->addStretch(1);
    m_badge = SheetParts::label(QString(), 13, QFont::Bold, TrelkTheme::approvedSage());
    m_badge->setObjectName(QStringLiteral("savingsBadge"));
    card->addWidget(m_badge, 0, Qt::AlignVCenter);
    stack->addWidget(m_resultCard);

    m_errorLine = SheetParts::plainLabel(QString(), 12, QFont::Normal, TrelkTheme::redactCrimson());
    m_errorLine->setObjectName(QStringLiteral("errorLine"));
    m_errorLine->setWordWrap(true);
    stack->addWidget(m_errorLine);

    // The copy is written as the compression made it, without the document's passwords (applying
    // it to the tab keeps them).
    m_unprotectedNotice = SheetParts::label(QStringLiteral("The copy will not be password-protected."), 12, QFont::Medium,
                                            TrelkTheme::redactCrimson());
    m_unprotectedNotice->setObjectName(QStringLiteral("unprotectedNotice"));
    stack->addWidget(m_unprotectedNotice);

    m_lockedNotice = SheetParts::label(QStringLiteral("This document is locked. Unlock it before compressing it."), 12,
                                       QFont::Medium, TrelkTheme::redactCrimson());
    m_lockedNotice->setObjectName(QStringLiteral("lockedNotice"));
    stack->addWidget(m_lockedNotice);

    stack->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(5);
    // A doubled ampersand shows one literal "&" instead of making a keyboard mnemonic.
    m_analyzeButton = new QPushButton(QStringLiteral("Analyze && Optimize"));
    m_analyzeButton->setObjectName(QStringLiteral("analyzeButton"));
    m_analyzeButton->setAutoDefault(false);
    TrelkSecondaryButtonStyle(false).apply(m_analyzeButton);
    connect(m_analyzeButton, &QPushButton::clicked, this, &CompressPDFSheet::runCompression);
    buttons->addWidget(m_analyzeButton);
    buttons->addStretch(1);
    m_applyButton = new QPushButton(QStringLiteral("Apply to Open Tab"));
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    m_applyButton->setAutoDefault(false);
    TrelkSecondaryButtonStyle(false).apply(m_applyButton);
    connect(m_applyButton, &QPushButton::clicked, this, &CompressPDFSheet::applyToOpenTab);
    buttons->addWidget(m_applyButton);
    m_saveButton = new QPushButton(QStringLiteral("Save Compressed Copy..."));
    m_saveButton->setObjectName(QStringLiteral("saveButton"));
    m_saveButton->setAutoDefault(false);
    TrelkPrimaryButtonStyle().apply(m_saveButton);
    connect(m_saveButton, &QPushButton::clicked, this, &CompressPDFSheet::saveCompressedCopy);
    buttons->addWidget(m_saveButton);
    outer->addLayout(buttons);

    SheetParts::useInterfaceFontOnButtons(this);
    // A change to the session, such as locking or editing, refreshes the notices and buttons.
    if (m_session)
        connect(m_session, &TrelkDocumentSession::changed, this, &CompressPDFSheet::refresh);
    // Sets the first visible state: nothing working, no result and no error.
    refresh();
}

CompressPDFSheet::~CompressPDFSheet() = default;

void CompressPDFSheet::waitForBackgroundWork()
{
    // Blocks until the background run, if any, has ended.
    m_work.waitForDone();
}

void CompressPDFSheet::done(int result)
{
    // Nobody will see the outcome of a run still under way.
    m_work.cancel();
    m_working = false;
    QDialog::done(result);
}

void CompressPDFSheet::choosePreset(CompressionPreset preset)
{
    // A result made with another preset no longer matches the choice, so it is dropped and its
    // card hidden.
    m_preset = preset;
    m_result.reset();
    refresh();
}

void CompressPDFSheet::runCompression()
{
    // One run at a time, and never on a locked document.
    if (!m_session || m_working || m_session->isLocked())
        return;
    m_errorText.reset();
    const PDFDocument* source = m_session->document().get();
    const qint64 revision = m_session->documentRevision();
    const int pageCount = m_session->pageCount();
    // A document without pages gets an empty snapshot, which leads to "The document has no
    // pages."; when capturing itself fails, its failure text is shown instead.
    const PDFDocumentSnapshot snapshot = pageCount > 0 ? PDFDocumentSnapshot::capture(*source) : PDFDocumentSnapshot();
    if (snapshot.isEmpty()) {
        m_errorText = SheetParts::errorDescription(PDFEngineError::exportFailed(
            pageCount > 0 ? snapshot.failure() : QStringLiteral("The document has no pages.")));
        refresh();
        return;
    }
    m_working = true;
    m_pagesDone = 0;
    // The bar runs from 0 to the page count; a ten-page document gives a range of 0 to 10.
    m_progress->setRange(0, pageCount);
    refresh();

    // Before is what the user has on disk, when the document is what the file holds.
    const QFileInfo file(m_session->filePath());
    // The disk size counts only when the session has a path, no unsaved changes, and that path is
    // a regular file; otherwise the engine's own before figure is kept.
    const std::optional<qint64> fileSize =
        !m_session->filePath().isEmpty() && !m_session->isDirty() && file.isFile() ? std::optional<qint64>(file.size()) : std::nullopt;
    // The preset is copied, so choosing another row during the run does not change what is
    // compressed.
    const CompressionPreset preset = m_preset;
    // The snapshot is captured by value for the worker; source is only stored and compared later,
    // never read on the worker.
    m_work.start([this, snapshot, preset, source, revision, fileSize](SheetBackgroundWork::Run& run) {
        try {
            // Each progress report checks for a stop and throws CompressionStopped to leave
            // compress at once; the second argument is not used.
            CompressionResult compressed = PDFExportEngine::compress(snapshot, preset, [&run, this](int page, int) {
                if (run.isStopped())
                    throw CompressionStopped{};
                run.post([this, page] {
                    // The bar shows one less than the reported page: a report of page 3 sets it to
                    // 2.
                    m_pagesDone = page - 1;
                    m_progress->setValue(m_pagesDone);
                });
            });
            // When the file on disk stands for the document, its size replaces the engine's before
            // figure.
            if (fileSize)
                compressed.originalBytes = *fileSize;
            run.post([this, compressed = std::move(compressed), source, revision, fileSize]() mutable {
                // The run is marked finished before the state it guarded is changed.
                m_work.finish();
                m_working = false;
                // The document of the result belongs to the main thread, so it is opened here.
                std::shared_ptr<PDFDocument> document;
                try {
                    // On a PDFError the error line gets its description and no new result is
                    // stored.
                    document = PDFDocument::fromData(compressed.data);
                } catch (const PDFError& error) {
                    m_errorText = SheetParts::errorDescription(PDFEngineError::exportFailed(error));
                }
                if (document) {
                    Result result;
                    result.data = std::move(compressed.data);
                    result.document = std::move(document);
                    result.originalBytes = compressed.originalBytes;
                    result.beforeIsFileOnDisk = fileSize.has_value();
                    result.compressedBytes = compressed.compressedBytes;
                    result.savingsPercent = compressed.savingsPercent();
                    result.source = source;
                    // The source pointer and revision let applyToOpenTab tell whether the tab
                    // still holds this state of the document.
                    result.sourceRevision = revision;
                    m_result = std::move(result);
                }
                refresh();
            });
        } catch (const CompressionStopped&) {
        } catch (const std::exception& error) {
            // Any other failure is described on the worker thread, and the description is posted
            // to end the run with an error.
            run.post([this, description = SheetParts::errorDescription(error)] {
                m_work.finish();
                m_working = false;
                m_errorText = description;
                refresh();
            });
        }
    });
}

void CompressPDFSheet::stopCompression()
{
    m_work.cancel();
    // The working row hides and Analyze comes back at once, without waiting for the worker to
    // notice the cancellation.
    m_working = false;
    refresh();
}

void CompressPDFSheet::applyToOpenTab()
{
    if (!m_result || !m_session)
        return;
    // The undo step keeps the document as it is; a result made from another state of it would
    // throw away what changed since.
    if (m_session->document().get() != m_result->source || m_session->documentRevision() != m_result->sourceRevision) {
        m_errorText = QStringLiteral("The document changed after it was optimized. Press Analyze & Optimize again.");
        refresh();
        return;
    }
    const int page = m_session->currentPageIndex();
    const std::shared_ptr<PDFDocument> optimized = m_result->document;
    // The undo record is pushed before the replacement, holding the document as it was, so undo
    // restores it.
    m_session->pushUndo(TrelkUndoRecord::documentReplacement(m_session->document(), optimized, page, page));
    m_session->replaceDocumentPreservingView(optimized);
    // The status names the compressed size, the same figure the card shows after the arrow.
    m_session->flashStatus(QStringLiteral("Compressed PDF to ") + ByteCountFormatter::fileStyle(m_result->compressedBytes));
    accept();
}

void CompressPDFSheet::saveCompressedCopy()
{
    if (!m_result || !m_session)
        return;
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::saveCompressedCopy;
    request.title = QStringLiteral("Save Compressed PDF");
    request.nameFilters = {SheetParts::pdfNameFilter()};
    request.proposedName = SheetParts::deletingPathExtension(m_session->displayName()) + QStringLiteral(" (Compressed).pdf");
    request.directory = SheetParts::saveFolder(*m_session);
    const QByteArray data = m_result->data;
    const QString path = m_workspace.panels().chooseFileToSave(request);
    // An empty path means no file was chosen; m_session is checked again because the panel returns
    // only after the user answers.
    if (path.isEmpty() || !m_session)
        return;
    try {
        // A write failure leaves the sheet open with the error shown, so the user can try another
        // place.
        PDFExportEngine::writeFileAtomically(path, data);
    } catch (const std::exception& error) {
        m_errorText = SheetParts::errorDescription(error);
        refresh();
        return;
    }
    m_session->flashStatus(QStringLiteral("Saved compressed copy: ") + QFileInfo(path).fileName());
    accept();
}

void CompressPDFSheet::refresh()
{
    for (auto& [preset, row] : m_rows)
        row->setSelected(preset == m_preset);

    // No session counts as locked, so Analyze and Apply are disabled.
    const bool locked = !m_session || m_session->isLocked();
    m_lockedNotice->setVisible(locked);
    m_analyzeButton->setEnabled(!m_working && !locked);

    m_workingRow->setVisible(m_working);
    if (m_working && m_session)
        m_workingText->setText(pagesText(m_session->pageCount()));

    // The card stays hidden while a run is under way, even when an earlier result exists.
    const bool showCard = !m_working && m_result.has_value();
    m_resultCard->setVisible(showCard);
    // A result larger than the document says so; the tab keeps the original unless applied anyway.
    const bool larger = m_result && m_result->compressedBytes > m_result->originalBytes && m_result->originalBytes > 0;
    if (m_result) {
        const QColor accent = larger ? TrelkTheme::redactCrimson() : TrelkTheme::approvedSage();
        m_resultTitle->setText(larger ? QStringLiteral("Larger Than the Original") : QStringLiteral("Optimization Ready"));
        m_resultTitle->setStyleSheet(QStringLiteral("QLabel { color: %1; }").arg(TrelkWidgets::css(accent)));
        m_sizeLine->setText(ByteCountFormatter::fileStyle(m_result->originalBytes) + QStringLiteral(" \u2192 ")
                            + ByteCountFormatter::fileStyle(m_result->compressedBytes));
        // Said only when the figure before is not the file the user has.
        m_sizeNote->setVisible(!m_result->beforeIsFileOnDisk);
        if (!m_result->beforeIsFileOnDisk)
            m_sizeNote->setText(m_session && !m_session->filePath().isEmpty()
                                    ? QStringLiteral("Before: as saved with the unsaved changes")
                                    : QStringLiteral("Before: as it would be saved (no file yet)"));
        QString badge;
        if (larger) {
            const double growth = double(m_result->compressedBytes - m_result->originalBytes) * 100.0 / double(m_result->originalBytes);
            // From 1,000,000 to 1,250,000 bytes the growth is 25 and the badge "+25%"; to
            // 1,004,000 it is 0.4, rounds to 0, and the badge reads "Larger".
            const qint64 percent = std::llround(growth);
            badge = percent >= 1 ? QStringLiteral("+%1%").arg(percent) : QStringLiteral("Larger");
        } else if (m_result->savingsPercent < 1)
            badge = QStringLiteral("Optimized");
        else
            badge = QStringLiteral("-%1%").arg(m_result->savingsPercent);
        m_badge->setText(badge);
        m_badge->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 11px; padding: 4px 10px; }")
                                   .arg(TrelkWidgets::css(accent), TrelkWidgets::css(larger ? TrelkTheme::redactWash() : TrelkTheme::approvedWash())));
        m_resultCard->setStyleSheet(QStringLiteral("#resultCard { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                        .arg(TrelkWidgets::css(TrelkTheme::paperWhite()), TrelkWidgets::css(accent, 0.45)));
    }

    m_errorLine->setVisible(m_errorText.has_value());
    m_errorLine->setText(m_errorText.value_or(QString()));

    // The warning applies only when there is a result and the tab's document is encrypted.
    m_unprotectedNotice->setVisible(m_result.has_value() && m_session && m_session->document()->isEncrypted());

    m_applyButton->setVisible(m_result.has_value());
    m_applyButton->setText(larger ? QStringLiteral("Apply Anyway") : QStringLiteral("Apply to Open Tab"));
    m_saveButton->setVisible(m_result.has_value());
    // Apply is disabled while the document is locked; Save keeps working, since it writes only the
    // result's bytes.
    m_applyButton->setEnabled(!locked);
}

} // namespace trelk
