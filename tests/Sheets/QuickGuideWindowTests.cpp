/*
 * Tests the quick guide window: the shared controller that creates and reuses one fixed-size
 * window, the content view's cards and footer tip, and the preference that hides the guide at
 * launch. The window is owned by a process-wide controller, so the fixture closes it after each
 * test and clears the hide-on-startup setting on both sides of every test. That keeps one test's
 * window and setting from leaking into the next. Tests reach widgets either through the content
 * view found in the current window or by object name.
 */
#include "Sheets/QuickGuideWindow.h"

#include "Window/WindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QKeySequence>
#include <QRegularExpression>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

class QuickGuideWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Applied before any window is made, so the sizes and text widths the tests measure come
        // from the program's look.
        useProgramLook();
        QSettings().remove(QuickGuidePreferences::hideOnStartupKey);
    }
    void TearDown() override
    {
        // The shared controller outlives each test, so its window is closed rather than destroyed.
        if (QWidget* window = QuickGuideWindowController::shared().window())
            window->close();
        QSettings().remove(QuickGuidePreferences::hideOnStartupKey);
    }
    static QuickGuideContentView* content()
    {
        // This dereferences window() unchecked, so it must only be called after show() has created
        // the window.
        return QuickGuideWindowController::shared().window()->findChild<QuickGuideContentView*>();
    }
};

} // namespace

TEST_F(QuickGuideWindowTest, ShowMakesOneFixedWindowAndReusesIt)
{
    QuickGuideWindowController::shared().show();
    QWidget* window = QuickGuideWindowController::shared().window();
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("TrelkPDF Quick-Start & Features Guide"));
    // Equal minimum and maximum sizes mean the user cannot resize the window away from 780 by 550.
    EXPECT_EQ(window->size(), QSize(780, 550));
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    QuickGuideWindowController::shared().show();
    EXPECT_EQ(QuickGuideWindowController::shared().window(), window);

    // Closed by its button, shown again: the same window.
    QTest::mouseClick(content()->startButton(), Qt::LeftButton);
    EXPECT_FALSE(window->isVisible());
    QuickGuideWindowController::shared().show();
    EXPECT_EQ(QuickGuideWindowController::shared().window(), window);
    EXPECT_TRUE(window->isVisible());
    // Return and Escape close it too.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QuickGuideWindowController::shared().show();
        ASSERT_TRUE(window->isVisible());
        // The key goes to the focused widget when there is one, otherwise to the window itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, key);
        EXPECT_FALSE(window->isVisible()) << key;
    }
}

// The footer's tip never leaves one word alone on a line, and no line starts or ends with a
// separator: one line where it fits, else two lines broken at a space between words.
TEST_F(QuickGuideWindowTest, TheFooterTipNeverBreaksAtASeparator)
{
    QuickGuideWindowController::shared().show();
    QWidget* window = QuickGuideWindowController::shared().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto* tip = window->findChild<QLabel*>(QStringLiteral("footerTip"));
    ASSERT_NE(tip, nullptr);
    // The lines as drawn at the label's width ("\n" is a forced break there).
    const auto linesAt = [&](const QString& text, int width) {
        QString shown = text;
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
        QTextLayout layout(shown, tip->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            lines << shown.mid(line.textStart(), line.textLength()).trimmed().remove(QChar::LineSeparator);
        }
        layout.endLayout();
        return lines;
    };
    // Every line must hold at least two whitespace-separated tokens and must not begin or end with
    // the middle-dot separator.
    const auto expectWellBroken = [](const QStringList& lines) {
        for (const QString& line : lines) {
            SCOPED_TRACE(line.toStdString());
            EXPECT_GT(line.split(QRegularExpression(QStringLiteral("\\s")), Qt::SkipEmptyParts).size(), 1);
            EXPECT_FALSE(line.startsWith(QChar(0x00B7)) || line.endsWith(QChar(0x00B7)));
        }
    };
    const QStringList shown = linesAt(tip->text(), tip->contentsRect().width());
    // Joined and simplified, the drawn lines must equal the full tip, with the two shortcuts shown
    // in the platform's native notation.
    EXPECT_EQ(shown.join(QLatin1Char(' ')).simplified(), QStringLiteral("Tip: Press %1 to search \u00B7 %2 to undo \u00B7 Click ? Guide anytime")
                                                          .arg(QKeySequence(QStringLiteral("Ctrl+F")).toString(QKeySequence::NativeText),
                                                               QKeySequence(QStringLiteral("Ctrl+Z")).toString(QKeySequence::NativeText)));
    expectWellBroken(shown);

    // The choice itself, for a wide place and narrower ones.
    const QFontMetrics metrics(tip->font());
    // A width of 10000 leaves room for the whole tip, so footerTip returns it on one line.
    const QString whole = QuickGuideContentView::footerTip(metrics, 10000);
    EXPECT_FALSE(whole.contains(QLatin1Char('\n')));
    // At 75 % and 65 % of the one-line width, the tip must contain exactly one forced break and
    // must lay out as exactly two well-broken lines at that width.
    for (const double share : {0.75, 0.65}) {
        const int width = static_cast<int>(metrics.horizontalAdvance(whole) * share);
        const QString broken = QuickGuideContentView::footerTip(metrics, width);
        SCOPED_TRACE(broken.toStdString());
        EXPECT_EQ(broken.count(QLatin1Char('\n')), 1);
        const QStringList lines = linesAt(broken, width);
        EXPECT_EQ(lines.size(), 2);
        expectWellBroken(lines);
    }
}

TEST_F(QuickGuideWindowTest, SixCardsInTheirOrder)
{
    QuickGuideWindowController::shared().show();
    EXPECT_EQ(content()->cardTitles(),
              (QStringList{"Tabbed Viewer & Page Organizer", "Forms, Markup & Drawing Tools", "Business Stamps & Signature Vault",
                           "True Permanent Redaction & Auto-Redact", "Tesseract OCR Extraction",
                           "Flatten, Encrypt, Compress & Export"}));
    QStringList badges;
    // The badges come from the static features() table, not from the widgets, so the table's order
    // must match the card order above.
    for (const auto& feature : QuickGuideContentView::features())
        badges.append(QString::fromLatin1(feature.badge));
    EXPECT_EQ(badges, (QStringList{"ORGANIZE", "MARKUP", "SIGN", "PRIVACY", "VISION AI", "EXPORT"}));
}

TEST_F(QuickGuideWindowTest, CheckBoxWritesTheSettingAtOnce)
{
    // The fixture cleared the setting, so the guide starts out shown at launch.
    EXPECT_TRUE(QuickGuidePreferences::shouldShowOnLaunch());
    QuickGuideWindowController::shared().show();
    QCheckBox* box = content()->doNotShowOnStartupBox();
    EXPECT_FALSE(box->isChecked());
    box->click();
    // Clicking writes the setting immediately; closing the window neither writes nor undoes it.
    EXPECT_TRUE(QSettings().value(QuickGuidePreferences::hideOnStartupKey).toBool());
    EXPECT_FALSE(QuickGuidePreferences::shouldShowOnLaunch());
    QuickGuideWindowController::shared().window()->close();
    EXPECT_FALSE(QuickGuidePreferences::shouldShowOnLaunch());
    // Reopened, the box shows the setting as it is now.
    QuickGuidePreferences::setHideOnStartup(false);
    QuickGuideWindowController::shared().show();
    // A reopened window reads the current setting into the box instead of keeping its earlier
    // check state.
    EXPECT_FALSE(content()->doNotShowOnStartupBox()->isChecked());
}

// With the program's fonts no text of the guide is cut at the right edge of its fixed window.
TEST_F(QuickGuideWindowTest, EveryTextFitsTheWindowsWidth)
{
    QuickGuideWindowController::shared().show();
    QWidget* window = QuickGuideWindowController::shared().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Pending layout events are processed so the label geometry reflects the shown window.
    QCoreApplication::processEvents();
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
        EXPECT_LE(inWindow.right(), window->width()) << "the label runs past the window";
        // Word-wrapped labels need the height returned by heightForWidth at their current width;
        // other labels need their size hint in both height and width.
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << "the label is cut short";
        if (!label->wordWrap()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << "the label is cut short";
        }
    }
}
