/*
 * Checks each of eight sheet flags against the main window's sheet presenter. For every flag, the
 * presenter must already have a sheet registered. Setting the flag in the workspace state must
 * then show a visible dialog of the matching sheet class. Rejecting that dialog must clear the
 * flag again and leave the presenter with no sheet for it. The flag is the only input the test
 * drives; the presenter reacts to it, and closing the dialog writes back into the same workspace
 * state.
 */
#include "Sheets/CompressPDFSheet.h"
#include "Sheets/ExportImagesSheet.h"
#include "Sheets/MetadataInspectorSheet.h"
#include "Sheets/OCRResultSheet.h"
#include "Sheets/SecurityEncryptSheet.h"
#include "Sheets/SignatureVaultSheet.h"
#include "Sheets/SmartRedactSheet.h"
#include "Sheets/UnlockPDFSheet.h"
#include "Sheets/SheetPresenter.h"
#include "Window/WorkspaceView.h"
#include "Window/WindowTestSupport.h"

#include <QPointer>

#include <functional>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

// Each sheet's flag presents that sheet over the window (for the active document where it works on
// one); closing the sheet clears the flag.
TEST(SheetRegistration, EachFlagPresentsItsSheetOverTheWindowAndClosingClearsIt)
{
    WindowFixture fixture;
    fixture.show();
    // The state and the presenter come from the same fixture window, so flags set here reach this
    // presenter.
    AppWorkspaceState& workspace = *fixture.workspace.workspace;
    SheetPresenter* presenter = fixture.window->workspaceView()->sheetPresenter();

    struct Case {
        SheetFlag flag;
        // Each row carries a predicate rather than a type, so one loop can check a different
        // concrete sheet class per row through qobject_cast.
        std::function<bool(QDialog*)> isExpectedSheet;
    };
    const Case cases[] = {
        {SheetFlag::signatureVault, [](QDialog* d) { return qobject_cast<SignatureVaultSheet*>(d) != nullptr; }},
        {SheetFlag::ocrResult, [](QDialog* d) { return qobject_cast<OCRResultSheet*>(d) != nullptr; }},
        {SheetFlag::smartRedact, [](QDialog* d) { return qobject_cast<SmartRedactSheet*>(d) != nullptr; }},
        {SheetFlag::compress, [](QDialog* d) { return qobject_cast<CompressPDFSheet*>(d) != nullptr; }},
        {SheetFlag::encrypt, [](QDialog* d) { return qobject_cast<SecurityEncryptSheet*>(d) != nullptr; }},
        {SheetFlag::metadata, [](QDialog* d) { return qobject_cast<MetadataInspectorSheet*>(d) != nullptr; }},
        {SheetFlag::exportImages, [](QDialog* d) { return qobject_cast<ExportImagesSheet*>(d) != nullptr; }},
        {SheetFlag::unlockPrompt, [](QDialog* d) { return qobject_cast<UnlockPDFSheet*>(d) != nullptr; }},
    };
    for (const Case& c : cases) {
        // The flag's name labels every failing assertion, so a failure says which sheet broke.
        const std::string name = sheetFlagName(c.flag).toStdString();
        ASSERT_TRUE(presenter->hasSheet(c.flag)) << name;
        setSheetFlag(workspace, c.flag, true);
        // Held in a QPointer, which turns null if the dialog object is destroyed, so the checks
        // below never touch a deleted dialog.
        QPointer<QDialog> sheet = presenter->presentedSheet(c.flag);
        ASSERT_TRUE(sheet) << name;
        EXPECT_TRUE(c.isExpectedSheet(sheet)) << name;
        EXPECT_TRUE(sheet->isVisible()) << name;
        // Rejecting is the close path under test: the flag and the presented sheet must both be
        // gone afterwards.
        sheet->reject();
        EXPECT_FALSE(sheetFlag(workspace, c.flag)) << name;
        EXPECT_EQ(presenter->presentedSheet(c.flag), nullptr) << name;
    }
}
