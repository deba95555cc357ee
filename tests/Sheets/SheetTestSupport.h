#pragma once

// Helpers for driving the sheets through their widgets: a sheet over a session of its own,
// finding a named child, reading what a label shows, and documents that the sheets work on.

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFDocument.h"
#include "Support/ScriptedWorkspace.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace trelk::test {

// A document sheet over a session of its own in a scripted workspace; each sheet's tests add their
// own steps in a fixture derived from it.
template <typename Sheet>
struct SheetFixture {
    ScriptedWorkspace workspace;
    std::unique_ptr<TrelkDocumentSession> session;
    std::unique_ptr<Sheet> sheet;

    explicit SheetFixture(std::shared_ptr<PDFDocument> document, const QString& name = QStringLiteral("Report.pdf"),
                          const QString& path = {})
    {
        open(std::move(document), path, name);
    }

protected:
    // For a document that must first be written into the workspace's folder: the fixture opens it.
    SheetFixture() = default;

    void open(std::shared_ptr<PDFDocument> document, const QString& path, const std::optional<QString>& name = std::nullopt)
    {
        session = std::make_unique<TrelkDocumentSession>(std::move(document), path, name);
        sheet = std::make_unique<Sheet>(*workspace.workspace, session.get());
    }
};

template <typename Widget>
Widget* child(const QWidget& parent, const QString& objectName)
{
    Widget* found = parent.findChild<Widget*>(objectName);
    EXPECT_NE(found, nullptr) << objectName.toStdString();
    return found;
}

// Whether the widget would be seen were the sheet on screen.
inline bool shows(const QWidget& sheet, const QString& objectName)
{
    const QWidget* widget = child<QWidget>(sheet, objectName);
    return widget && widget->isVisibleTo(&sheet);
}

// The text of a label the sheet shows, or "(hidden)".
inline QString shownText(const QWidget& sheet, const QString& objectName)
{
    const QLabel* label = child<QLabel>(sheet, objectName);
    if (!label)
        return QStringLiteral("(missing)");
    return label->isVisibleTo(&sheet) ? label->text() : QStringLiteral("(hidden)");
}

inline void click(const QWidget& sheet, const QString& objectName)
{
    QAbstractButton* button = child<QAbstractButton>(sheet, objectName);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << objectName.toStdString();
    button->click();
}

// The texts and controls of a shown sheet that are cut off: outside the sheet, squeezed below their
// height, or (one-line texts and buttons) narrower than their text. Rows inside scrolling lists
// are left out. Empty when everything shows whole.
QStringList cutOffControls(const QWidget& sheet);

// A document that opens locked with `password`, written to `path`.
std::shared_ptr<PDFDocument> lockedDocument(const QString& path, const QString& password, int pageCount = 2);

// A sheet over a locked document shows its locked notice and keeps `actionButton` disabled; once
// the document is unlocked the notice goes and the button works.
template <typename Sheet>
void expectLockedUntilUnlocked(const QString& actionButton)
{
    ScriptedWorkspace workspace;
    TrelkDocumentSession session(lockedDocument(workspace.path(QStringLiteral("locked.pdf")), QStringLiteral("pw")));
    Sheet sheet(*workspace.workspace, &session);
    EXPECT_TRUE(shows(sheet, QStringLiteral("lockedNotice")));
    EXPECT_FALSE(child<QAbstractButton>(sheet, actionButton)->isEnabled());
    ASSERT_TRUE(session.unlock(QStringLiteral("pw")));
    EXPECT_FALSE(shows(sheet, QStringLiteral("lockedNotice")));
    EXPECT_TRUE(child<QAbstractButton>(sheet, actionButton)->isEnabled());
}

// `pageCount` pages, each a full-page photograph-like image stored losslessly: rasterising it
// into a JPEG makes the file much smaller.
std::shared_ptr<PDFDocument> photoDocument(int pageCount);

} // namespace trelk::test
