/*
 * Checks the button styles by painting a styled button on a white panel and sampling its pixels,
 * and by searching each style's style sheet text. ButtonOnPanel lays out the panel, hands the
 * button to a style callback and grabs the result. fillColor and borderColor each read one pixel
 * of that grab. expectColor compares colours channel by channel within a tolerance, and overWhite
 * works out the colour a translucent fill shows over white, which is the expected pressed
 * destructive fill.
 */
#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"

#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

namespace trelk {
namespace {

// A button on a white panel, grabbed as it would be painted.
struct ButtonOnPanel {
    QWidget panel;
    QPushButton* button;

    // The style is applied after the button is in the layout and before adjustSize, so the panel
    // is sized from the styled button's size hint.
    explicit ButtonOnPanel(const std::function<void(QAbstractButton*)>& applyStyle)
    {
        // An auto-filled white window gives any translucent fill a known colour underneath, which
        // is what overWhite assumes.
        panel.setAutoFillBackground(true);
        QPalette palette = panel.palette();
        palette.setColor(QPalette::Window, Qt::white);
        panel.setPalette(palette);
        auto* layout = new QVBoxLayout(&panel);
        layout->setContentsMargins(10, 10, 10, 10);
        button = new QPushButton(QStringLiteral("Save to Vault"), &panel);
        layout->addWidget(button);
        applyStyle(button);
        panel.adjustSize();
    }

    // A point of the padding above the label, clear of the corners and the border.
    QColor fillColor()
    {
        const QImage image = panel.grab().toImage();
        const qreal scale = image.devicePixelRatio();
        const QPoint inside = button->geometry().topLeft() + QPoint(button->width() / 2, 3);
        // Geometry is in logical points but the grabbed image is in device pixels, so the point is
        // scaled: at a ratio of 2, point (200, 13) reads pixel (400, 26).
        return image.pixelColor(inside * scale);
    }

    QColor borderColor()
    {
        const QImage image = panel.grab().toImage();
        const qreal scale = image.devicePixelRatio();
        // Row 0 of the button's rectangle, at mid width, is where its top border is painted.
        const QPoint edge = button->geometry().topLeft() + QPoint(button->width() / 2, 0);
        return image.pixelColor(edge * scale);
    }
};

// Each channel may differ by up to the tolerance, 2 by default, so small differences from
// rendering still pass; failures print both colours as hex names.
void expectColor(const QColor& actual, const QColor& expected, int tolerance = 2)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << actual.name().toStdString() << " vs " << expected.name().toStdString();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << actual.name().toStdString() << " vs " << expected.name().toStdString();
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << actual.name().toStdString() << " vs " << expected.name().toStdString();
}

QColor overWhite(const QColor& color, double opacity)
{
    // Blends over white: channel × opacity + 255 × (1 − opacity), rounded, so a channel of 200 at
    // 0.85 gives 170 + 38.25, which rounds to 208.
    const auto blend = [opacity](int channel) { return qRound(channel * opacity + 255 * (1 - opacity)); };
    return QColor(blend(color.red()), blend(color.green()), blend(color.blue()));
}

TEST(TrelkButtonStyles, FillColours)
{
    const struct {
        const char* what;
        std::function<void(QAbstractButton*)> apply;
        bool pressed;
        QColor fill;
    } table[] = {
        {"primary", [](QAbstractButton* b) { TrelkPrimaryButtonStyle().apply(b); }, false, TrelkTheme::brushedGold()},
        {"primary pressed", [](QAbstractButton* b) { TrelkPrimaryButtonStyle().apply(b); }, true,
         TrelkTheme::burnishedGold()},
        {"secondary", [](QAbstractButton* b) { TrelkSecondaryButtonStyle(false).apply(b); }, false,
         TrelkTheme::paperWhite()},
        {"secondary pressed", [](QAbstractButton* b) { TrelkSecondaryButtonStyle(false).apply(b); }, true,
         TrelkTheme::alabasterSidebar()},
        {"secondary active", [](QAbstractButton* b) { TrelkSecondaryButtonStyle(true).apply(b); }, false,
         TrelkTheme::softGoldWash()},
        {"secondary active pressed", [](QAbstractButton* b) { TrelkSecondaryButtonStyle(true).apply(b); }, true,
         TrelkTheme::softGoldWash()},
        {"destructive", [](QAbstractButton* b) { TrelkDestructiveButtonStyle().apply(b); }, false,
         TrelkTheme::redactCrimson()},
        {"destructive pressed", [](QAbstractButton* b) { TrelkDestructiveButtonStyle().apply(b); }, true,
         overWhite(TrelkTheme::redactCrimson(), 0.85)},
    };
    for (const auto& entry : table) {
        SCOPED_TRACE(entry.what);
        ButtonOnPanel view(entry.apply);
        // setDown puts the button in its pressed state without a click, so the next grab paints
        // the pressed look.
        view.button->setDown(entry.pressed);
        expectColor(view.fillColor(), entry.fill);
    }
}

TEST(TrelkButtonStyles, SecondaryBorderFollowsTheActiveLook)
{
    ButtonOnPanel inactive([](QAbstractButton* b) { TrelkSecondaryButtonStyle(false).apply(b); });
    // Border pixels are compared with a tolerance of 3 rather than the default 2.
    expectColor(inactive.borderColor(), TrelkTheme::hairlineBorder(), 3);
    ButtonOnPanel active([](QAbstractButton* b) { TrelkSecondaryButtonStyle(true).apply(b); });
    expectColor(active.borderColor(), TrelkTheme::brushedGold(), 3);
    // Applying the style again switches the look.
    TrelkSecondaryButtonStyle(false).apply(active.button);
    expectColor(active.fillColor(), TrelkTheme::paperWhite());
}

TEST(TrelkButtonStyles, LabelColoursAndFont)
{
    const struct {
        const char* what;
        QString styleSheet;
        QColor label;
        const char* weight;
    } table[] = {
        {"primary", TrelkPrimaryButtonStyle().styleSheet(), Qt::white, "600"},
        {"secondary", TrelkSecondaryButtonStyle(false).styleSheet(), TrelkTheme::charcoalInk(), "500"},
        {"secondary active", TrelkSecondaryButtonStyle(true).styleSheet(), TrelkTheme::burnishedGold(), "500"},
        {"destructive", TrelkDestructiveButtonStyle().styleSheet(), Qt::white, "600"},
    };
    for (const auto& entry : table) {
        SCOPED_TRACE(entry.what);
        // Only substrings are checked; QColor::name gives the #rrggbb form, so white is looked for
        // as "color: #ffffff".
        EXPECT_TRUE(entry.styleSheet.contains(QStringLiteral("color: ") + entry.label.name()));
        EXPECT_TRUE(entry.styleSheet.contains(QStringLiteral("font-weight: ") + entry.weight));
        EXPECT_TRUE(entry.styleSheet.contains(QStringLiteral("border-radius: 7px")));
    }
}

TEST(TrelkButtonStyles, PressingChangesNoSize)
{
    ButtonOnPanel view([](QAbstractButton* b) { TrelkDestructiveButtonStyle().apply(b); });
    const QSize released = view.button->sizeHint();
    // The size hint taken before pressing must match the one taken after, so the pressed style
    // changes no padding, border or font size.
    view.button->setDown(true);
    EXPECT_EQ(view.button->sizeHint(), released);
    // The label plus the padding: 14 points each side, 7 above and below.
    const QFontMetrics metrics(view.button->font());
    // 28 is the 14 points of padding on each side; the tolerance of 4 leaves room for the border
    // and rounding.
    EXPECT_NEAR(released.width(), metrics.horizontalAdvance(view.button->text()) + 28, 4);
    EXPECT_NEAR(view.button->font().pointSizeF(), 9.375, 0.01);
    // DemiBold is the weight the destructive style sheet asks for with "600".
    EXPECT_EQ(view.button->font().weight(), QFont::DemiBold);
}

} // namespace
} // namespace trelk
