/*
 * Runs one test through a shown window, once for each of five document sheet flags. The window's
 * sheet presenter must already hold a sheet for the flag. Setting the flag in the workspace state
 * must then present a visible dialog of the matching class. Rejecting that dialog must set the
 * flag back to false and leave the presenter with no dialog for it.
 */
#include "Sheets/CompressPDFSheet.h"
#include "Sheets/ExportImagesSheet.h"
#include "Sheets/MetadataInspectorSheet.h"
#include "Sheets/SecurityEncryptSheet.h"
#include "Sheets/UnlockPDFSheet.h"
#include "Window/SheetPresenter.h"
#include "Window/WindowTestSupport.h"
#include "Window/WorkspaceView.h"

#include <QPointer>

#include <functional>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

// The compression, image export, metadata, encryption and unlock flags each present their sheet
// for the active document over the window; closing the sheet clears the flag.
TEST(DocumentSheetRegistration, EachFlagPresentsItsSheetAndClosingClearsIt)
{
    WindowFixture fixture;
    fixture.show();
    AppWorkspaceState& workspace = *fixture.workspace.workspace;
    SheetPresenter* presenter = fixture.window->workspaceView()->sheetPresenter();

    // Each flag is paired with a class check; qobject_cast yields null for a dialog of any other
    // class, so a flag wired to the wrong sheet fails the class expectation, with the flag's name
    // printed beside it.
    const std::pair<SheetFlag, std::function<bool(QDialog*)>> cases[] = {
        {SheetFlag::compress, [](QDialog* d) { return qobject_cast<CompressPDFSheet*>(d) != nullptr; }},
        {SheetFlag::encrypt, [](QDialog* d) { return qobject_cast<SecurityEncryptSheet*>(d) != nullptr; }},
        {SheetFlag::metadata, [](QDialog* d) { return qobject_cast<MetadataInspectorSheet*>(d) != nullptr; }},
        {SheetFlag::exportImages, [](QDialog* d) { return qobject_cast<ExportImagesSheet*>(d) != nullptr; }},
        {SheetFlag::unlockPrompt, [](QDialog* d) { return qobject_cast<UnlockPDFSheet*>(d) != nullptr; }},
    };
    for (const auto& [flag, isExpectedSheet] : cases) {
        const std::string name = sheetFlagName(flag).toStdString();
        ASSERT_TRUE(presenter->hasSheet(flag)) << name;
        setSheetFlag(workspace, flag, true);
        QPointer<QDialog> sheet = presenter->presentedSheet(flag);
        ASSERT_TRUE(sheet) << name;
        EXPECT_TRUE(isExpectedSheet(sheet)) << name;
        EXPECT_TRUE(sheet->isVisible()) << name;
        sheet->reject();
        EXPECT_FALSE(sheetFlag(workspace, flag)) << name;
        EXPECT_EQ(presenter->presentedSheet(flag), nullptr) << name;
    }
}
