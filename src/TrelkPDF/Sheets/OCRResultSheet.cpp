/*
 * Implements the text counts, the proposed export file name and the OCR result sheet. The sheet
 * keeps no text of its own. refreshFromWorkspace, run at construction and on every workspace
 * change, picks the progress or result page by whether recognition is running and copies the
 * workspace text into the editor; edits in the editor go back into the workspace. Counts, copying
 * and export all read the workspace text, and export writes it as UTF-8 with an atomic file write
 * to a path chosen through the workspace's save panel.
 */
#include "Sheets/OCRResultSheet.h"

#include "Engine/PDFExportEngine.h"
#include "Widgets/SheetParts.h"
#include "Widgets/TrelkWidgets.h"
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "TrelkError.h"
#include "Workspace/AppWorkspaceState.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

namespace trelk {

namespace {

// Uses the char32_t overload of QChar::isSpace, so a scalar outside the Basic Multilingual Plane
// is tested whole.
bool isSeparatorScalar(char32_t scalar)
{
    // White_Space, and the line breaks (U+000A to U+000D, U+0085, U+2028, U+2029), all of which it covers.
    return QChar::isSpace(scalar);
}

char32_t firstScalar(QStringView cluster)
{
    // An empty cluster yields 0, which isSpace treats as not a space; countWordsAndCharacters
    // never passes an empty cluster.
    if (cluster.isEmpty())
        return 0;
    // A surrogate pair is combined into one code point, as for most emoji. A lone surrogate is
    // returned as its own code unit.
    if (cluster.size() >= 2 && cluster[0].isHighSurrogate() && cluster[1].isLowSurrogate())
        return QChar::surrogateToUcs4(cluster[0], cluster[1]);
    return cluster[0].unicode();
}

} // namespace

// Example: "hi there" has eight clusters. "h" starts word 1, the space ends it, and "t" starts
// word 2, giving 2 words and 8 characters.
TextCounts countWordsAndCharacters(const QString& text)
{
    TextCounts counts;
    // The finder starts at position 0, so each toNextBoundary call returns the end of the next
    // cluster until it returns -1 past the end.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    bool inWord = false;
    for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
        // A boundary that does not move past start would give an empty cluster, so it is neither
        // counted nor tested.
        if (end <= start)
            continue;
        ++counts.characters;
        // Only the cluster's first scalar decides, so a letter with combining marks, or a CR LF
        // pair, is classed by its first code point.
        const bool separator = isSeparatorScalar(firstScalar(QStringView(text).mid(start, end - start)));
        if (!separator && !inWord)
            ++counts.words;
        // A separator closes the current word; the next non-separator cluster then starts a new
        // one.
        inWord = !separator;
        start = end;
    }
    return counts;
}

QString countsLine(const TextCounts& counts)
{
    // The counts are filled in order, words into %1 and characters into %2.
    return QStringLiteral("%1 words \u00B7 %2 characters").arg(counts.words).arg(counts.characters);
}

QString proposedOCRTextFileName(const QString& displayName)
{
    QString base = displayName.isEmpty() ? QStringLiteral("Document") : displayName;
    // Only the last extension goes, and a leading dot is a name, not an extension.
    const qsizetype dot = base.lastIndexOf(QLatin1Char('.'));
    if (dot > 0)
        base.truncate(dot);
    return base + QStringLiteral("-OCR.txt");
}

OCRResultSheet::OCRResultSheet(AppWorkspaceState& workspace, QWidget* parent)
    : QDialog(parent), m_workspace(workspace)
{
    SheetParts::prepareSheet(this, QStringLiteral("OCR Results"), QSize(640, 480));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The title starts from the workspace and is refreshed with each workspace change in
    // refreshFromWorkspace.
    const SheetParts::Header header = SheetParts::header(
        {QStringLiteral("document-scan"), 16, workspace.ocrResultTitle(), QStringLiteral("Powered by Tesseract (100% on-device)"),
         QStringLiteral("Done")},
        this);
    m_doneButton = header.button;
    // Done only closes the sheet; a recognition run still going is left alone.
    connect(m_doneButton, &QPushButton::clicked, this, &QDialog::accept);
    m_title = header.title;
    column->addWidget(header.widget);
    column->addWidget(SheetParts::divider(Qt::Horizontal, this));

    // The stack holds the progress page and the result page, and refreshFromWorkspace chooses
    // which one shows.
    m_stack = new QStackedWidget(this);
    column->addWidget(m_stack, 1);

    // Progress state.
    m_progressPage = new QWidget(m_stack);
    TrelkWidgets::setBackground(m_progressPage, TrelkTheme::alabasterCanvas());
    auto* progressColumn = new QVBoxLayout(m_progressPage);
    progressColumn->setSpacing(14);
    progressColumn->addStretch(1);
    auto* spinner = new BusyIndicator(32, TrelkTheme::brushedGold(), m_progressPage);
    progressColumn->addWidget(spinner, 0, Qt::AlignHCenter);
    m_progress = SheetParts::plainLabel(QString(), 13.5, QFont::Medium, TrelkTheme::charcoalInk(), m_progressPage);
    m_progress->setAlignment(Qt::AlignCenter);
    progressColumn->addWidget(m_progress);
    progressColumn->addStretch(1);
    m_stack->addWidget(m_progressPage);

    // Result state.
    m_resultPage = new QWidget(m_stack);
    TrelkWidgets::setBackground(m_resultPage, TrelkTheme::alabasterCanvas());
    auto* resultColumn = new QVBoxLayout(m_resultPage);
    resultColumn->setContentsMargins(16, 16, 16, 16);
    resultColumn->setSpacing(12);
    m_editor = new QPlainTextEdit(m_resultPage);
    m_editor->setFont(TrelkWidgets::monospacedFont(13));
    m_editor->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 8px; padding: 10px; }")
                                .arg(TrelkWidgets::css(TrelkTheme::paperWhite()), TrelkWidgets::css(TrelkTheme::charcoalInk()),
                                     TrelkWidgets::css(TrelkTheme::hairlineBorder())));
    resultColumn->addWidget(m_editor, 1);

    // Stays empty unless an export fails; a later successful export clears it.
    m_error = SheetParts::errorLine(m_resultPage);
    resultColumn->addWidget(m_error);

    auto* footer = new QHBoxLayout;
    m_counts = SheetParts::plainLabel(QString(), 11.5, QFont::Normal, TrelkTheme::warmMutedInk(), m_resultPage);
    footer->addWidget(m_counts);
    footer->addStretch(1);
    // The button's text and icon are set by setCopiedFeedback(false) below, not here.
    m_copyButton = new QPushButton(m_resultPage);
    connect(m_copyButton, &QPushButton::clicked, this, &OCRResultSheet::copyToClipboard);
    footer->addWidget(m_copyButton);
    m_exportButton = new QPushButton(QStringLiteral("Export .txt..."), m_resultPage);
    m_exportButton->setIcon(TrelkWidgets::tintedIcon(QStringLiteral("document-share"), Qt::white, 14));
    TrelkPrimaryButtonStyle().apply(m_exportButton);
    connect(m_exportButton, &QPushButton::clicked, this, &OCRResultSheet::exportText);
    footer->addWidget(m_exportButton);
    resultColumn->addLayout(footer);
    m_stack->addWidget(m_resultPage);

    // With autoDefault off, no button becomes the dialog's default, so Return does not trigger
    // Done, copy or export.
    for (QPushButton* button : {m_doneButton, m_copyButton, m_exportButton})
        button->setAutoDefault(false);
    // This must follow the creation of m_copyButton, which it dereferences.
    setCopiedFeedback(false);

    // The editor writes into the workspace, which is the one place the text lives.
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        // When refreshFromWorkspace puts the workspace text into the editor, textChanged fires
        // with equal text, so nothing is written back and the change is not echoed.
        if (m_editor->toPlainText() != m_workspace.ocrResultText())
            m_workspace.setOCRResultText(m_editor->toPlainText());
        refreshCounts();
    });
    // The connection comes before the first refresh, so no workspace change is missed after
    // construction.
    connect(&workspace, &AppWorkspaceState::changed, this, &OCRResultSheet::refreshFromWorkspace);
    refreshFromWorkspace();
}

bool OCRResultSheet::isShowingProgress() const
{
    return m_stack->currentWidget() == m_progressPage;
}

void OCRResultSheet::refreshFromWorkspace()
{
    m_title->setText(m_workspace.ocrResultTitle());
    m_progress->setText(m_workspace.ocrProgressText());
    m_stack->setCurrentWidget(m_workspace.isRunningOCR() ? m_progressPage : m_resultPage);
    // Setting the same text again would move the cursor to the start while the user types.
    if (m_editor->toPlainText() != m_workspace.ocrResultText())
        m_editor->setPlainText(m_workspace.ocrResultText());
    refreshCounts();
}

void OCRResultSheet::refreshCounts()
{
    // The counts come from the workspace text, which matches the editor after each edit has been
    // written back.
    m_counts->setText(countsLine(countWordsAndCharacters(m_workspace.ocrResultText())));
}

void OCRResultSheet::setCopiedFeedback(bool copied)
{
    m_copiedFeedback = copied;
    m_copyButton->setText(copied ? QStringLiteral("Copied!") : QStringLiteral("Copy to Clipboard"));
    const QColor iconColor = copied ? TrelkTheme::burnishedGold() : TrelkTheme::charcoalInk();
    m_copyButton->setIcon(TrelkWidgets::tintedIcon(copied ? QStringLiteral("dialog-ok-apply") : QStringLiteral("edit-copy"),
                                                 iconColor, 14));
    TrelkSecondaryButtonStyle(copied).apply(m_copyButton);
}

void OCRResultSheet::copyToClipboard()
{
    QApplication::clipboard()->setText(m_workspace.ocrResultText());
    setCopiedFeedback(true);
    // Example: copy at 0 ms (generation 1), then again at 1000 ms (generation 2). The first timer
    // fires at 1800 ms, sees 2 and does nothing; the second, at 2800 ms, restores the normal look.
    const quint64 generation = ++m_copyGeneration;
    QTimer::singleShot(copiedFeedbackMilliseconds, this, [this, generation] {
        if (generation == m_copyGeneration)
            setCopiedFeedback(false);
    });
}

void OCRResultSheet::exportText()
{
    // The session may be null, and then the proposed name falls back to "Document".
    TrelkDocumentSession* session = m_workspace.activeSession();
    FilePanelRequest request;
    request.kind = FilePanelRequest::Kind::exportOCRText;
    request.title = QStringLiteral("Export OCR Text");
    request.nameFilters = {QStringLiteral("Plain Text (*.txt)")};
    request.proposedName = proposedOCRTextFileName(session ? session->displayName() : QString());
    request.defaultSuffix = QStringLiteral("txt");
    const QString path = m_workspace.panels().chooseFileToSave(request);
    // An empty path means the panel was cancelled: nothing is written, and the error line is left
    // as it was.
    if (path.isEmpty())
        return;

    try {
        // Only TrelkError is caught and shown; any other exception is not handled here.
        PDFExportEngine::writeFileAtomically(path, m_workspace.ocrResultText().toUtf8());
    } catch (const TrelkError& error) {
        SheetParts::showError(m_error, error.errorDescription());
        return;
    }
    // Success clears any error shown by an earlier failed export.
    SheetParts::showError(m_error, QString());
    // The session of this moment, which need not be the one whose pages were recognised.
    if (TrelkDocumentSession* current = m_workspace.activeSession())
        current->flashStatus(QStringLiteral("Exported OCR text to %1").arg(QFileInfo(path).fileName()));
}

} // namespace trelk
