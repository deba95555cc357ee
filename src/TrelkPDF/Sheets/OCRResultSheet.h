#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace trelk {

class AppWorkspaceState;
class BusyIndicator;

// Words and user-perceived characters of a text: characters are grapheme clusters (a CR LF pair, a
// letter with its combining marks, an emoji with its modifiers count once); words are the runs between
// clusters that begin with white space or a line break.
struct TextCounts {
    int words = 0;
    int characters = 0;
    bool operator==(const TextCounts&) const = default;
};
TextCounts countWordsAndCharacters(const QString& text);
// "<w> words · <c> characters", always plural.
QString countsLine(const TextCounts& counts);
// The name proposed for exported text: the display name without its extension, then "-OCR.txt"
// ("Document-OCR.txt" without a document).
QString proposedOCRTextFileName(const QString& displayName);

// The recognised text of the workspace's latest recognition run: a spinner with the run's progress line
// while it runs, then the text in an editor that writes straight back into the workspace, its counts,
// copying to the clipboard and export as a UTF-8 text file. It starts nothing itself; closing it leaves
// a run going.
class OCRResultSheet : public QDialog {
    Q_OBJECT

public:
    static constexpr int copiedFeedbackMilliseconds = 1800;

    explicit OCRResultSheet(AppWorkspaceState& workspace, QWidget* parent = nullptr);

    // The actions of the sheet's buttons.
    void copyToClipboard();
    void exportText();

    // For tests and screenshots.
    QPlainTextEdit* editor() const { return m_editor; }
    QLabel* countsLabel() const { return m_counts; }
    QLabel* errorLabel() const { return m_error; }
    QPushButton* copyButton() const { return m_copyButton; }
    QPushButton* exportButton() const { return m_exportButton; }
    QPushButton* doneButton() const { return m_doneButton; }
    bool isShowingProgress() const;
    QLabel* progressLabel() const { return m_progress; }

private:
    void refreshFromWorkspace();
    void refreshCounts();
    void setCopiedFeedback(bool copied);

    AppWorkspaceState& m_workspace;
    QLabel* m_title = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_progressPage = nullptr;
    QWidget* m_resultPage = nullptr;
    QLabel* m_progress = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QLabel* m_counts = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_copyButton = nullptr;
    QPushButton* m_exportButton = nullptr;
    QPushButton* m_doneButton = nullptr;
    bool m_copiedFeedback = false;
    // Each copy restarts the "Copied!" look; only the latest copy's timer ends it.
    quint64 m_copyGeneration = 0;
};

} // namespace trelk
