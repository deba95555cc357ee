#pragma once

// Helpers for driving the sheets through their widgets: finding a named child, reading what a
// label shows, and documents that the sheets work on.

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFDocument.h"

#include <QAbstractButton>
#include <QLabel>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace trelk::test {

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

// `pageCount` pages, each a full-page photograph-like image stored losslessly: rasterising it
// into a JPEG makes the file much smaller.
std::shared_ptr<PDFDocument> photoDocument(int pageCount);
// A document that opens locked with `password`, written to `path`.
std::shared_ptr<PDFDocument> lockedDocument(const QString& path, const QString& password, int pageCount = 2);

} // namespace trelk::test
