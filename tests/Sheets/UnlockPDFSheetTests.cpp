/*
 * Checks the unlock sheet on a three-page copy of Contract.pdf locked with the password "right".
 * Fixture opens the locked document in the sheet, field() finds the password box by object name,
 * and enter() types a password and submits it by Return or by the unlock button. The tests cover
 * the shown text, failed then successful attempts, and cancelling.
 */
#include "Sheets/UnlockPDFSheet.h"

#include "Sheets/SheetTestSupport.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestPDFs.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

struct Fixture : SheetFixture<UnlockPDFSheet> {
    Fixture()
    {
        const QString path = workspace.path(QStringLiteral("Contract.pdf"));
        // Three pages and the password "right" are what the unlock test later checks against.
        open(lockedDocument(path, QStringLiteral("right"), 3), path);
    }

    QLineEdit* field() const { return child<QLineEdit>(*sheet, QStringLiteral("passwordField")); }
    void enter(const QString& password, bool byReturn)
    {
        // Clearing first means a retry is not appended to the previous attempt's text.
        field()->clear();
        QTest::keyClicks(field(), password);
        if (byReturn)
            QTest::keyClick(field(), Qt::Key_Return);
        else
            click(*sheet, QStringLiteral("unlockButton"));
    }
};

} // namespace

TEST(UnlockPDFSheet, NamesTheDocumentAndMasksThePassword)
{
    Fixture f;
    EXPECT_EQ(f.sheet->width(), 360);
    EXPECT_EQ(shownText(*f.sheet, QStringLiteral("explanation")), QStringLiteral("'Contract.pdf' is encrypted. Enter its password to unlock."));
    EXPECT_EQ(f.field()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(f.field()->placeholderText(), QStringLiteral("Document Password"));
    EXPECT_FALSE(shows(*f.sheet, QStringLiteral("failureLine")));
}

// The button and Return in the field act alike: a wrong password keeps the sheet open with the
// error line, the right one unlocks the tab's document and closes the sheet.
TEST(UnlockPDFSheet, AWrongPasswordThenTheRightOneUnlocksTheTab)
{
    for (const bool byReturn : {false, true}) {
        SCOPED_TRACE(byReturn ? "Return" : "button");
        Fixture f;
        ASSERT_TRUE(f.session->isLocked());
        // Both the empty password and "wrong" must fail. After each failure the field still holds
        // what was typed, so it can be edited and retried.
        for (const QString& wrong : {QString(), QStringLiteral("wrong")}) {
            f.enter(wrong, byReturn);
            EXPECT_EQ(shownText(*f.sheet, QStringLiteral("failureLine")), QStringLiteral("Incorrect password. Please try again."));
            EXPECT_EQ(f.field()->text(), wrong);
            EXPECT_TRUE(f.session->isLocked());
            EXPECT_NE(f.sheet->result(), QDialog::Accepted);
        }
        f.enter(QStringLiteral("right"), byReturn);
        EXPECT_EQ(f.sheet->result(), QDialog::Accepted);
        EXPECT_FALSE(f.session->isLocked());
        EXPECT_EQ(f.session->pageCount(), 3);
        // Unlocking loads the pages without counting as an edit, so the document is not dirty.
        EXPECT_FALSE(f.session->isDirty());
        // The password does not outlive the sheet.
        EXPECT_TRUE(f.field()->text().isEmpty());
    }
}

TEST(UnlockPDFSheet, CancelLeavesTheDocumentLocked)
{
    Fixture f;
    // The right password is typed but never submitted; cancel must reject the sheet, keep the lock
    // and still clear the field.
    QTest::keyClicks(f.field(), QStringLiteral("right"));
    click(*f.sheet, QStringLiteral("cancelButton"));
    EXPECT_EQ(f.sheet->result(), QDialog::Rejected);
    EXPECT_TRUE(f.session->isLocked());
    EXPECT_TRUE(f.field()->text().isEmpty());
}
