#include "Sheets/QuickGuideWindow.h"

#include "Window/WindowTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

class QuickGuideWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        useProgramLook();
        QSettings().remove(QuickGuidePreferences::hideOnStartupKey);
    }
    void TearDown() override
    {
        if (QWidget* window = QuickGuideWindowController::shared().window())
            window->close();
        QSettings().remove(QuickGuidePreferences::hideOnStartupKey);
    }
    static QuickGuideContentView* content()
    {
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
    // Return closes it too.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(QuickGuideWindowTest, SixCardsInTheirOrder)
{
    QuickGuideWindowController::shared().show();
    EXPECT_EQ(content()->cardTitles(),
              (QStringList{"Tabbed Viewer & Page Organizer", "Forms, Markup & Drawing Tools", "Business Stamps & Signature Vault",
                           "True Permanent Redaction & Auto-Redact", "Tesseract OCR Extraction",
                           "Flatten, Encrypt, Compress & Export"}));
    QStringList badges;
    for (const auto& feature : QuickGuideContentView::features())
        badges.append(QString::fromLatin1(feature.badge));
    EXPECT_EQ(badges, (QStringList{"ORGANIZE", "MARKUP", "SIGN", "PRIVACY", "VISION AI", "EXPORT"}));
}

TEST_F(QuickGuideWindowTest, CheckBoxWritesTheSettingAtOnce)
{
    EXPECT_TRUE(QuickGuidePreferences::shouldShowOnLaunch());
    QuickGuideWindowController::shared().show();
    QCheckBox* box = content()->doNotShowOnStartupBox();
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(QSettings().value(QuickGuidePreferences::hideOnStartupKey).toBool());
    EXPECT_FALSE(QuickGuidePreferences::shouldShowOnLaunch());
    QuickGuideWindowController::shared().window()->close();
    EXPECT_FALSE(QuickGuidePreferences::shouldShowOnLaunch());
    // Reopened, the box shows the setting as it is now.
    QuickGuidePreferences::setHideOnStartup(false);
    QuickGuideWindowController::shared().show();
    EXPECT_FALSE(content()->doNotShowOnStartupBox()->isChecked());
}

// With the program's fonts no text of the guide is cut at the right edge of its fixed window.
TEST_F(QuickGuideWindowTest, EveryTextFitsTheWindowsWidth)
{
    QuickGuideWindowController::shared().show();
    QWidget* window = QuickGuideWindowController::shared().window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    QCoreApplication::processEvents();
    for (const QLabel* label : window->findChildren<QLabel*>()) {
        if (!label->isVisible() || label->text().isEmpty())
            continue;
        SCOPED_TRACE(label->text().toStdString());
        const QRect inWindow(label->mapTo(window, QPoint(0, 0)), label->size());
        EXPECT_LE(inWindow.right(), window->width()) << "the label runs past the window";
        const int needed = label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        EXPECT_GE(label->height(), needed) << "the label is cut short";
        if (!label->wordWrap()) {
            EXPECT_GE(label->width(), label->sizeHint().width()) << "the label is cut short";
        }
    }
}
