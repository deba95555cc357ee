/*
 * Shows the running-command question as a modal dialog that can close itself. waitFor returns at
 * once when nothing holds up the close. Otherwise it builds a warning icon, the running commands
 * in bold, the informative line, a progress line and a busy bar, then runs the dialog's own event
 * loop. During that loop, each backgroundCommandsChanged either refreshes the progress line or
 * ends the dialog as finished, and the two buttons end it as stop or reject. The dialog's result
 * code is then turned into the answer.
 */
#include "Workspace/RunningCommandQuestion.h"

#include "Workspace/DocumentCommands.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace trelk {

namespace {

// The dialog's results besides Rejected (Cancel).
constexpr int finishedResult = QDialog::Accepted + 1;
// Since Accepted is 1, finished is 2 and stop is 3, so neither can be taken for Accepted or
// Rejected (0); the dialog never ends as Accepted itself.
constexpr int stopResult = QDialog::Accepted + 2;

} // namespace

QString DialogRunningCommandQuestion::informativeText(bool quitting)
{
    return quitting ? QStringLiteral("TrelkPDF quits as soon as it has finished. Stop and Quit quits without it.")
                    : QStringLiteral("The tab closes as soon as it has finished. Stop and Close closes it without it.");
}

RunningCommandAnswer DialogRunningCommandQuestion::waitFor(DocumentCommands& commands, TrelkDocumentSession* closing)
{
    // With nothing to wait for, the answer is finished and no dialog is shown, so the close goes
    // on directly.
    if (!commands.isBusyBeforeClosing(closing))
        return RunningCommandAnswer::finished;
    // A null session means the program quits, which selects the Quit wording for both the
    // informative text and the stop button.
    const bool quitting = closing == nullptr;
    QDialog dialog(m_parent);
    dialog.setWindowTitle(QStringLiteral("TrelkPDF"));
    dialog.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&dialog);
    auto* row = new QHBoxLayout;
    auto* icon = new QLabel;
    const int iconSize = dialog.style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &dialog);
    icon->setPixmap(dialog.style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, &dialog).pixmap(iconSize, iconSize));
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    // The descriptions of the running commands, one per line.
    auto* text = new QLabel(commands.runningCommandDescriptions(closing).join(QLatin1Char('\n')));
    text->setObjectName(QStringLiteral("runningCommandText"));
    // Plain text, so a description is never read as rich-text markup.
    text->setTextFormat(Qt::PlainText);
    QFont bold = text->font();
    bold.setBold(true);
    text->setFont(bold);
    texts->addWidget(text);
    auto* informative = new QLabel(informativeText(quitting));
    informative->setTextFormat(Qt::PlainText);
    informative->setWordWrap(true);
    texts->addWidget(informative);
    auto* progress = new QLabel(commands.runningCommandProgress(closing));
    progress->setTextFormat(Qt::PlainText);
    texts->addWidget(progress);
    auto* bar = new QProgressBar;
    // A range of 0 to 0 makes the bar an endless busy indicator; progress is reported only as the
    // text line below it.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    texts->addWidget(bar);
    row->addLayout(texts, 1);
    layout->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* stop = new QPushButton(quitting ? QStringLiteral("Stop and Quit") : QStringLiteral("Stop and Close"));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    // Cancel is the default, so Return keeps the tab and lets the commands go on instead of
    // stopping them.
    cancel->setDefault(true);
    buttons->addWidget(stop);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    // Ends the loop with stopResult, which waitFor maps to stop.
    QObject::connect(stop, &QPushButton::clicked, &dialog, [&dialog] { dialog.done(stopResult); });
    // Rejected is also what Escape and closing the window give, so all three answer cancel.
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Waits while the commands run: the dialog's own event loop delivers what they make.
    QObject::connect(&commands, &DocumentCommands::backgroundCommandsChanged, &dialog, [&] {
        // Checked again on every change: once nothing holds up the close, the dialog ends itself
        // as finished. The connection uses the dialog as its context, so it is gone before the
        // captured locals go out of scope.
        if (!commands.isBusyBeforeClosing(closing))
            dialog.done(finishedResult);
        else
            progress->setText(commands.runningCommandProgress(closing));
    });
    // This call blocks in a nested event loop, and the commands' updates reach the connection
    // above through that loop.
    const int result = dialog.exec();
    if (result == finishedResult)
        return RunningCommandAnswer::finished;
    // Any result other than stopResult, namely Rejected from Cancel, Escape or closing the window,
    // answers cancel.
    return result == stopResult ? RunningCommandAnswer::stop : RunningCommandAnswer::cancel;
}

} // namespace trelk
