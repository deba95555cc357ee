/*
 * Checks the stamp picker popover against a live one-page document session. A click on a preset
 * chip or on the custom button sets the stamp preset, arms the stamp tool, posts a placement hint
 * and calls the close callback once. The text field and the date box only rewrite the stamp
 * settings. Each test builds its own Picker, so the session, the tool and the close counter start
 * fresh.
 */
#include "Sheets/StampPickerPopover.h"

#include "Document/TrelkDocumentSession.h"
#include "Support/TestDocuments.h"
#include "Window/WindowTestSupport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Owns the session the popover edits and counts how often the popover's close callback runs. The
// callback captures this, so the counter lives as long as the Picker.
struct Picker {
    Picker()
    {
        useProgramLook();
        picker = std::make_unique<StampPickerPopover>(&session, [this] { ++closes; });
    }
    TrelkDocumentSession session{TestDocuments::numberedDocument(1)};
    int closes = 0;
    std::unique_ptr<StampPickerPopover> picker;
};

} // namespace

TEST(StampPickerPopover, EachPresetArmsTheStampToolAndCloses)
{
    const StampPreset presets[] = {StampPreset::approved, StampPreset::confidential, StampPreset::draft, StampPreset::signedStamp,
                                   StampPreset::voidStamp};
    for (const StampPreset preset : presets) {
        Picker p;
        // Ink tool and "kept" text are set first so the click can be seen to switch the tool to
        // stamp while leaving the custom text alone.
        p.session.setActiveTool(MarkupTool::ink);
        StampConfiguration configuration = p.session.stampConfig();
        configuration.customText = QStringLiteral("kept");
        p.session.setStampConfig(configuration);
        QTest::mouseClick(p.picker->presetChip(preset), Qt::LeftButton);
        EXPECT_EQ(p.session.stampConfig().preset, preset);
        EXPECT_EQ(p.session.stampConfig().customText, QStringLiteral("kept"));
        EXPECT_EQ(p.session.activeTool(), MarkupTool::stamp);
        EXPECT_EQ(p.session.statusMessage(),
                  std::optional<QString>(QStringLiteral("Click anywhere on a page to place %1 stamp").arg(rawValue(preset))));
        EXPECT_EQ(p.closes, 1);
        // Counts the selected-looking chips over all five presets: exactly one, the clicked one,
        // may look selected.
        int selected = 0;
        for (const StampPreset other : presets)
            selected += p.picker->chipLooksSelected(other) ? 1 : 0;
        EXPECT_EQ(selected, 1);
        EXPECT_TRUE(p.picker->chipLooksSelected(preset));
    }
}

TEST(StampPickerPopover, FieldAndCheckBoxWriteTheSettingsWithoutArmingTheTool)
{
    Picker p;
    p.session.setActiveTool(MarkupTool::arrow);
    EXPECT_EQ(p.picker->customTextField()->text(), p.session.stampConfig().customText);
    // Selecting all first makes the typed text replace the field's starting value instead of being
    // appended to it.
    p.picker->customTextField()->selectAll();
    QTest::keyClicks(p.picker->customTextField(), QStringLiteral(" reviewed "));
    // The leading and trailing spaces reach the settings as typed, with no trimming.
    EXPECT_EQ(p.session.stampConfig().customText, QStringLiteral(" reviewed "));
    const bool before = p.session.stampConfig().includeDate;
    p.picker->includeDateBox()->click();
    EXPECT_EQ(p.session.stampConfig().includeDate, !before);
    EXPECT_EQ(p.session.activeTool(), MarkupTool::arrow);
    EXPECT_EQ(p.closes, 0);
    // Editing settings alone posts no status message and does not close the popover.
    EXPECT_FALSE(p.session.statusMessage().has_value());
}

TEST(StampPickerPopover, CustomStampLeavesNoChipSelectedEvenWhenEmpty)
{
    Picker p;
    QTest::mouseClick(p.picker->useCustomButton(), Qt::LeftButton);
    EXPECT_EQ(p.session.stampConfig().preset, StampPreset::custom);
    EXPECT_EQ(p.session.activeTool(), MarkupTool::stamp);
    EXPECT_EQ(p.session.statusMessage(), std::optional<QString>(QStringLiteral("Click anywhere on a page to place custom stamp")));
    EXPECT_EQ(p.closes, 1);
    // Choosing custom leaves the approved chip unselected, even with the custom text left as it
    // started.
    EXPECT_FALSE(p.picker->chipLooksSelected(StampPreset::approved));
}

TEST(StampPickerPopover, DateLabelShowsTodayWhateverTheBox)
{
    StampConfiguration sample;
    sample.includeDate = true;
    // The date line with includeDate on is today's date text; value_or turns a missing line into
    // an empty string, which the assert then rejects.
    const QString today = sample.dateLine().value_or(QString());
    ASSERT_FALSE(today.isEmpty());
    Picker p;
    EXPECT_EQ(p.picker->includeDateBox()->text(), QStringLiteral("Include Auto-Date (%1)").arg(today));
    // The static label equals the box text, so the label does not depend on whether the box is
    // ticked.
    EXPECT_EQ(StampPickerPopover::includeDateLabel(), p.picker->includeDateBox()->text());
}
