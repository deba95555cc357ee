#pragma once

#include "Background/BackgroundExecutor.h"

#include <QObject>
#include <QString>

#include <functional>

namespace trelk {

class TrelkDocumentSession;

// Text recognition of the workspace: whether a run is under way, its progress line, the recognised
// text (which the recognised-text sheet edits in place) and the sheet's title. Only the latest run
// lands: starting one stops the run before it, whose progress and result are then dropped. Main
// thread only.
class TextRecognitionRuns : public QObject {
    Q_OBJECT

public:
    // The runs are jobs of `work`, valid while this is used (the workspace destroys it first, which
    // stops the runs). `showResult` presents the recognised-text sheet.
    TextRecognitionRuns(WorkOwner& work, std::function<void()> showResult, QObject* parent = nullptr);

    bool isRunning() const { return m_running; }
    QString progressText() const { return m_progressText; }
    QString resultText() const { return m_resultText; }
    void setResultText(const QString& text);
    QString resultTitle() const { return m_resultTitle; }

    // See AppWorkspaceState::runVisionOCR.
    void run(TrelkDocumentSession* session, bool allPages);

signals:
    void runningChanged();
    void progressTextChanged();
    void resultTextChanged();
    void resultTitleChanged();
    // After every change of any property above.
    void changed();

private:
    void finish(const QString& resultText);

    WorkOwner& m_work;
    std::function<void()> m_showResult;
    bool m_running = false;
    QString m_progressText;
    QString m_resultText;
    QString m_resultTitle;
    // The run under way; a newer run stops it, so its progress and result never land.
    WorkOwner::JobId m_job = 0;
};

} // namespace trelk
