#include "Toolbars/MarkupRibbonView.h"

#include "Document/TrelkDocumentSession.h"
#include "Sheets/StampPickerPopover.h"
#include "Support/TestDocuments.h"
#include "Widgets/BarButton.h"
#include "Views/PDFCanvasView.h"
#include "Views/TrelkInteractivePDFView.h"
#include "Window/ActiveDocumentWorkspace.h"
#include "Sheets/SheetPresenter.h"
#include "Window/WindowTestSupport.h"
#include "Window/WorkspaceView.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

class MarkupRibbonViewTest : public ::testing::Test, public WindowFixture {
protected:
    void SetUp() override
    {
        // One page of two lines; the words "harbour", "lights" and "Second" are found by search
        // below.
        const QString path = writeTextPDF(workspace.path(QStringLiteral("text.pdf")),
                                          {{QStringLiteral("The harbour lights were bright"), QStringLiteral("Second line")}});
        state()->openFiles({path});
        state()->waitForBackgroundWork();
        session = state()->activeSession();
        show();
    }
    AppWorkspaceState* state() const { return workspace.workspace.get(); }
    MarkupRibbonView* ribbon() const { return window->workspaceView()->ribbon(); }
    void click(QWidget* button) const { QTest::mouseClick(button, Qt::LeftButton); }
    // Selects the word in the page view, as a drag of the user would.
    void selectWord(const QString& word)
    {
        // The first match becomes the selection; on no match the assertion returns from this
        // helper and the test's later checks report the missing annotation.
        session->performSearch(word);
        ASSERT_FALSE(session->searchMatches().empty());
        const PDFSelection selection = session->searchMatches().front();
        // The search is cleared before the selection is set, so the word reaches the view only as
        // its selection.
        session->clearSearch();
        window->workspaceView()->documentArea()->canvas()->pdfView()->setCurrentSelection(selection, false);
    }
    // Counts annotations on page 0, the fixture's only page.
    int annotationCount() const { return int(session->document()->pageAtIndex(0).annotations().size()); }

    TrelkDocumentSession* session = nullptr;
};

} // namespace

TEST_F(MarkupRibbonViewTest, NewSessionShowsTheDefaults)
{
    // A new session has the select tool, swatch 0 for both highlight and ink, 14 pt text, and
    // nothing to undo or redo.
    EXPECT_TRUE(ribbon()->looksActive(MarkupTool::select));
    EXPECT_TRUE(ribbon()->swatchLooksSelected(true, 0));
    EXPECT_TRUE(ribbon()->swatchLooksSelected(false, 0));
    EXPECT_FALSE(ribbon()->swatchLooksSelected(true, 1));
    EXPECT_EQ(ribbon()->fontSizeButton()->text(), QStringLiteral("14pt"));
    EXPECT_FALSE(ribbon()->undoButton()->isEnabled());
    EXPECT_FALSE(ribbon()->redoButton()->isEnabled());
    EXPECT_EQ(ribbon()->undoButton()->toolTip(), QStringLiteral("Undo (Ctrl+Z)"));
    EXPECT_EQ(ribbon()->redoButton()->toolTip(), QStringLiteral("Redo (Ctrl+Shift+Z)"));
}

TEST_F(MarkupRibbonViewTest, ChipsSetTheirToolAndExactlyOneControlLooksActive)
{
    // Stamp, signature and redact have no chip; they are reached through the stamp, sign and
    // redact buttons instead.
    for (const MarkupTool tool : allCases<MarkupTool>()) {
        BarButton* chip = ribbon()->toolChip(tool);
        const bool hasChip = tool != MarkupTool::stamp && tool != MarkupTool::signature && tool != MarkupTool::redact;
        ASSERT_EQ(chip != nullptr, hasChip) << rawValue(tool).toStdString();
        if (!chip)
            continue;
        EXPECT_EQ(chip->toolTip(), rawValue(tool));
        EXPECT_EQ(chip->text(), shortLabel(tool));
        click(chip);
        EXPECT_EQ(session->activeTool(), tool);
        // Counts every tool that looks active; exactly one, the clicked one, may.
        int active = 0;
        for (const MarkupTool other : allCases<MarkupTool>())
            active += ribbon()->looksActive(other) ? 1 : 0;
        EXPECT_EQ(active, 1) << rawValue(tool).toStdString();
        EXPECT_TRUE(ribbon()->looksActive(tool));
    }
    // Tapping the current tool's chip keeps it.
    click(ribbon()->toolChip(MarkupTool::ink));
    click(ribbon()->toolChip(MarkupTool::ink));
    EXPECT_EQ(session->activeTool(), MarkupTool::ink);
    EXPECT_FALSE(session->statusMessage().has_value());
}

TEST_F(MarkupRibbonViewTest, TextMarkupChipsApplyToTheSelection)
{
    // With no selection the chip only arms the tool: no annotation and no message.
    click(ribbon()->toolChip(MarkupTool::highlight));
    EXPECT_EQ(session->activeTool(), MarkupTool::highlight);
    EXPECT_FALSE(session->statusMessage().has_value());
    EXPECT_EQ(annotationCount(), 0);

    selectWord(QStringLiteral("harbour"));
    // With a selection the same chip applies a highlight at once, reports it, and makes it
    // undoable; undo and redo then remove and restore it.
    click(ribbon()->toolChip(MarkupTool::highlight));
    EXPECT_EQ(annotationCount(), 1);
    EXPECT_EQ(session->statusMessage(), std::optional<QString>(QStringLiteral("Applied Highlight")));
    EXPECT_TRUE(ribbon()->undoButton()->isEnabled());
    EXPECT_FALSE(ribbon()->redoButton()->isEnabled());
    click(ribbon()->undoButton());
    EXPECT_EQ(annotationCount(), 0);
    EXPECT_TRUE(ribbon()->redoButton()->isEnabled());
    click(ribbon()->redoButton());
    EXPECT_EQ(annotationCount(), 1);
}

TEST_F(MarkupRibbonViewTest, HighlightSwatchAppliesOnlyWithTheHighlightTool)
{
    click(ribbon()->toolChip(MarkupTool::highlight));
    selectWord(QStringLiteral("lights"));
    // A highlight swatch chosen while the highlight tool holds a selection both becomes the
    // session's swatch and applies it, giving one annotation.
    click(ribbon()->highlightSwatchButton(2));
    EXPECT_EQ(session->highlightSwatch(), MarkupColorSwatch::highlightSwatches().at(2));
    EXPECT_TRUE(ribbon()->swatchLooksSelected(true, 2));
    EXPECT_FALSE(ribbon()->swatchLooksSelected(true, 0));
    EXPECT_EQ(annotationCount(), 1);

    // Ink swatches never apply markup, whatever the tool.
    click(ribbon()->toolChip(MarkupTool::underline));
    EXPECT_EQ(annotationCount(), 1);
    selectWord(QStringLiteral("Second"));
    // An ink swatch only changes the session's ink colour, even with the underline tool and a
    // selection, so the count stays at one.
    click(ribbon()->inkSwatchButton(3));
    EXPECT_EQ(session->inkSwatch(), MarkupColorSwatch::inkSwatches().at(3));
    EXPECT_TRUE(ribbon()->swatchLooksSelected(false, 3));
    EXPECT_EQ(annotationCount(), 1);
    // Swatch tooltips name the swatch after a fixed prefix for each row.
    EXPECT_EQ(ribbon()->highlightSwatchButton(1)->toolTip(),
              QStringLiteral("Highlight Color: %1").arg(MarkupColorSwatch::highlightSwatches().at(1).name));
    EXPECT_EQ(ribbon()->inkSwatchButton(1)->toolTip(),
              QStringLiteral("Ink & Shape Color: %1").arg(MarkupColorSwatch::inkSwatches().at(1).name));
}

TEST_F(MarkupRibbonViewTest, FontSizeMenuSetsTheSize)
{
    QStringList titles;
    for (QAction* action : ribbon()->fontSizeMenu()->actions())
        titles.append(action->text());
    // The menu lists eight sizes with a space before "pt"; index 5 is 22, and the button shows it
    // without the space, as "22pt".
    EXPECT_EQ(titles, (QStringList{"10 pt", "12 pt", "14 pt", "16 pt", "18 pt", "22 pt", "28 pt", "36 pt"}));
    ribbon()->fontSizeMenu()->actions().at(5)->trigger();
    EXPECT_EQ(session->fontSize(), 22.0);
    EXPECT_EQ(ribbon()->fontSizeButton()->text(), QStringLiteral("22pt"));
    // The button label truncates rather than rounds: 13.9 shows "13pt", not "14pt".
    EXPECT_EQ(MarkupRibbonView::fontSizeText(13.9), QStringLiteral("13pt"));
}

TEST_F(MarkupRibbonViewTest, RedactTogglesItsToolWithAHint)
{
    // Redact toggles: from ink it arms redact and posts a hint, and a second click goes to select,
    // not back to ink.
    click(ribbon()->toolChip(MarkupTool::ink));
    click(ribbon()->redactButton());
    EXPECT_EQ(session->activeTool(), MarkupTool::redact);
    EXPECT_TRUE(ribbon()->looksActive(MarkupTool::redact));
    EXPECT_EQ(session->statusMessage(),
              std::optional<QString>(QStringLiteral("Drag across sensitive text or images to mark for permanent redaction")));
    // The message is cleared by hand, so an empty message after the second click shows that the
    // click posts none.
    session->setStatusMessage(std::nullopt);
    click(ribbon()->redactButton());
    EXPECT_EQ(session->activeTool(), MarkupTool::select);
    EXPECT_FALSE(session->statusMessage().has_value());
}

TEST_F(MarkupRibbonViewTest, StampButtonOpensAndClosesThePickerAndAPresetArmsTheTool)
{
    // The picker can be closed from the ribbon; after reopening, the popover is fetched again
    // rather than reusing the earlier pointer.
    click(ribbon()->stampButton());
    ASSERT_TRUE(ribbon()->isStampPopoverShown());
    StampPickerPopover* picker = ribbon()->stampPopover();
    ribbon()->setStampPopoverShown(false);
    EXPECT_FALSE(ribbon()->isStampPopoverShown());

    click(ribbon()->stampButton());
    picker = ribbon()->stampPopover();
    ASSERT_NE(picker, nullptr);
    // Choosing a preset closes the picker, arms the stamp tool with that preset, and names the
    // preset in capitals in the message.
    click(picker->presetChip(StampPreset::draft));
    EXPECT_FALSE(ribbon()->isStampPopoverShown());
    EXPECT_EQ(session->activeTool(), MarkupTool::stamp);
    EXPECT_EQ(session->stampConfig().preset, StampPreset::draft);
    EXPECT_TRUE(ribbon()->looksActive(MarkupTool::stamp));
    EXPECT_EQ(session->statusMessage(), std::optional<QString>(QStringLiteral("Click anywhere on a page to place DRAFT stamp")));
}

TEST_F(MarkupRibbonViewTest, SignPresentsTheVaultWithoutChangingTheTool)
{
    SheetPresenter* presenter = window->workspaceView()->sheetPresenter();
    if (!presenter->hasSheet(SheetFlag::signatureVault)) {
        EXPECT_FALSE(ribbon()->signButton()->isEnabled());
        presenter->registerSheet(SheetFlag::signatureVault, [](AppWorkspaceState&, TrelkDocumentSession* s, QWidget* parent) {
            return new RecordingSheet(s, parent);
        });
    }
    EXPECT_TRUE(ribbon()->signButton()->isEnabled());
    click(ribbon()->toolChip(MarkupTool::arrow));
    // Sign presents the vault but keeps the arrow tool; the signature look follows only when the
    // session's tool is set to signature directly.
    click(ribbon()->signButton());
    EXPECT_TRUE(state()->showSignatureVault());
    EXPECT_EQ(session->activeTool(), MarkupTool::arrow);
    EXPECT_FALSE(ribbon()->looksActive(MarkupTool::signature));
    presenter->presentedSheet(SheetFlag::signatureVault)->reject();
    session->setActiveTool(MarkupTool::signature);
    EXPECT_TRUE(ribbon()->looksActive(MarkupTool::signature));
}

TEST_F(MarkupRibbonViewTest, ANarrowWindowScrollsTheRowInsteadOfSqueezingIt)
{
    // At 1040 pixels wide, the ribbon's row is wider than its viewport, so it scrolls, and the
    // redact and stamp controls keep their minimum widths.
    window->resize(1040, 700);
    QApplication::processEvents();
    EXPECT_GT(ribbon()->widget()->width(), ribbon()->viewport()->width());
    for (QWidget* control : {static_cast<QWidget*>(ribbon()->redactButton()), static_cast<QWidget*>(ribbon()->stampButton())})
        EXPECT_EQ(control->width(), control->minimumWidth());
}
