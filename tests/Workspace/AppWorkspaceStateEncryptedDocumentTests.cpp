// What the workspace writes of a password-protected document keeps its protection: a flattened copy,
// and the document that Apply Redactions & Flatten puts in the tab, saved in place. Each written
// file is checked with qpdf under both passwords.

#include "Workspace/AppWorkspaceState.h"

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Document/TrelkDocumentSession.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "Workspace/WorkspaceTestFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace trelk;
using namespace trelk::test;

namespace {

// The program every encryption step and encryption check in this file runs through runTool.
const QString qpdf = QStringLiteral("qpdf");

// One way qpdf protects the report. An empty openPassword means the file opens without a password;
// both passwords are what the written file is read back with.
struct Protection {
    const char* name;
    QStringList qpdfEncryption; // qpdf's arguments before "-- in out"
    QString openPassword;
    QString ownerPassword;
};

// Each entry becomes several cases in cases(): two unlock passwords times three commands, or three
// cases when the open password is empty.
const Protection protections[] = {
    {"aes256", {"--encrypt", "open", "owner", "256"}, "open", "owner"},
    // Opens without a password: nothing to unlock.
    {"aes256OwnerOnlyPrintingWithheld", {"--encrypt", "", "owner", "256", "--print=none"}, "", "owner"},
    {"aes128CopyingWithheld", {"--encrypt", "open", "owner", "128", "--use-aes=y", "--extract=n"}, "open", "owner"},
    {"aes256PasswordsBeyondAscii", {"--encrypt", "\u00f6ffnen", "\u00e9lu", "256"}, "\u00f6ffnen", "\u00e9lu"},
    {"rc4ModifyingWithheld", {"--allow-weak-crypto", "--encrypt", "open", "owner", "128", "--use-aes=n", "--modify=none"}, "open", "owner"},
};

// A command whose written file is checked; its name ends the generated test name.
struct Command {
    const char* name;
    // Runs the command on the active tab and gives the path of the file it wrote.
    std::function<QString(ScriptedWorkspace&)> run;
};

// The copy goes beside Report.pdf under another name, so the original is never replaced; the
// status message shows the copy was written and not cancelled.
QString saveFlattenedCopy(ScriptedWorkspace& w)
{
    const QString copy = w.path(QStringLiteral("Report (Flattened).pdf"));
    // The scripted panel hands this path back when the command asks where to save, so it is queued
    // before the panel is presented.
    w.panels->saveAnswers.push_back(copy);
    w->presentSaveFlattenedCopyPanel();
    // Flattening runs in the background; without the wait the file may not exist yet and the
    // status check would fail.
    w->waitForBackgroundWork();
    EXPECT_EQ(w->activeSession()->statusMessage(), QStringLiteral("Saved flattened copy: Report (Flattened).pdf"));
    return copy;
}

void applyRedactions(ScriptedWorkspace& w)
{
    w->applyPendingRedactionsAndFlatten();
    w->waitForBackgroundWork();
    // The mark the test added is the only pending redaction, so a count of zero shows it was
    // applied.
    EXPECT_EQ(w->activeSession()->pendingRedactionCount(), 0);
}

// Every command is run for every protection and every unlock password.
const Command commands[] = {
    {"saveFlattenedCopy", saveFlattenedCopy},
    {"applyRedactionsThenSave",
     [](ScriptedWorkspace& w) {
         applyRedactions(w);
         // Saves over Report.pdf itself, so the returned path is that of the protected original.
         EXPECT_TRUE(w->saveActiveDocumentInPlace());
         return w->activeSession()->filePath();
     }},
    // The tab's document is then one made from decrypted bytes that keeps the file's encryption.
    {"applyRedactionsThenSaveFlattenedCopy",
     [](ScriptedWorkspace& w) {
         applyRedactions(w);
         return saveFlattenedCopy(w);
     }},
};

// Gives qpdf's description of the file's encryption as read with `password`; comparing it before
// and after a write catches any change of cipher, key length or permissions.
QString showEncryption(const QString& path, const QString& password)
{
    return runTool(qpdf, {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path});
}

// Only qpdf's exit status is used; it is compared with the original file's, so its exact values do
// not matter here.
int requiresPassword(const QString& path)
{
    int status = -1;
    runTool(qpdf, {QStringLiteral("--requires-password"), path}, &status);
    return status;
}

// Two pages, the first with a line to redact, encrypted by qpdf as `protection` says.
QString writeProtectedReport(ScriptedWorkspace& w, const Protection& protection)
{
    // Page 1 holds the secret line and a public one, page 2 only "Public two", the one text the
    // test expects to survive.
    const QString plain = writeTextPDF(w.path(QStringLiteral("plain.pdf")),
                                       {{QStringLiteral("Secret 123-45-6789"), QStringLiteral("Public one")}, {QStringLiteral("Public two")}});
    const QString path = w.path(QStringLiteral("Report.pdf"));
    int status = -1;
    // qpdf takes the encryption options, then "--", then the input and output files.
    runTool(qpdf, protection.qpdfEncryption + QStringList{QStringLiteral("--"), plain, path}, &status);
    EXPECT_EQ(status, 0);
    return path;
}

struct Case {
    Protection protection;
    // What the tab is unlocked with: the user's (open) password, which leaves the owner password
    // unknown, or the owner password.
    QString unlockPassword;
    Command command;
};

// gtest uses this to print a parameter in failure messages instead of dumping its bytes.
void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.protection.name << " unlocked with \"" << c.unlockPassword.toStdString() << "\", " << c.command.name;
}

std::vector<Case> cases()
{
    std::vector<Case> all;
    for (const Protection& protection : protections) {
        // A file that opens without a password is never locked, so its only case unlocks with
        // nothing (an empty QString); otherwise there is one case per password. For example,
        // aes256 gives 2 passwords × 3 commands = 6 cases.
        const QStringList passwords = protection.openPassword.isEmpty() ? QStringList{QString()}
                                                                        : QStringList{protection.openPassword, protection.ownerPassword};
        for (const QString& password : passwords) {
            for (const Command& command : commands)
                all.push_back({protection, password, command});
        }
    }
    return all;
}

class EncryptedDocumentCommand : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(EncryptedDocumentCommand, WritesAFileWithTheDocumentsPasswordsAndPermissions)
{
    const auto& [protection, password, command] = GetParam();
    ScriptedWorkspace w;
    const QString original = writeProtectedReport(w, protection);
    // Read before anything is written: the references for both passwords.
    const QStringList originalEncryption{showEncryption(original, protection.openPassword), showEncryption(original, protection.ownerPassword)};
    const int originalRequiresPassword = requiresPassword(original);

    w->openFiles({original});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    ASSERT_NE(session, nullptr);
    // Only a case with an unlock password has a file that opens locked, so the lock state must
    // match.
    ASSERT_EQ(session->isLocked(), !password.isEmpty());
    if (!password.isEmpty()) {
        ASSERT_TRUE(session->unlock(password));
    }
    PDFPage first = session->document()->pageAtIndex(0);
    const auto found = session->document()->findString(QStringLiteral("123-45-6789"));
    ASSERT_FALSE(found.empty());
    // The found string's bounds are turned into the first page's coordinates, so the mark covers
    // the secret number.
    TrelkRedactionAnnotation mark(found.front().boundsForPage(first), QStringLiteral("Redaction"));
    first.addAnnotation(mark.annotation());
    session->notifyDocumentChanged(true);

    const QString written = command.run(w);
    // The streamed message is evaluated only when the assertion fails, that is, only when an alert
    // is present, so dereferencing alertMessage() there is safe to do; a shown alert means the
    // command failed.
    ASSERT_FALSE(w->alertMessage().has_value()) << w->alertMessage()->toStdString();

    EXPECT_EQ(requiresPassword(written), originalRequiresPassword);
    EXPECT_EQ(showEncryption(written, protection.openPassword), originalEncryption[0]);
    EXPECT_EQ(showEncryption(written, protection.ownerPassword), originalEncryption[1]);
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(written, protection.openPassword));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(written, protection.ownerPassword));
    // The owner password reads every file here; simplified() collapses pdftotext's line breaks and
    // page breaks, so only the public text of page 2 remains when page 1 became a picture.
    const QString text
        = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-opw"), protection.ownerPassword, written, QStringLiteral("-")}).simplified();
    EXPECT_EQ(text, QStringLiteral("Public two")) << "the marked page is a picture, the other keeps its text";
    // Reopened by the program's own engine: it is locked just when an open password exists, and it
    // unlocks with that password (an empty one for the owner-only entry).
    auto reopened = PDFDocument::openFile(written);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(reopened->isLocked(), !protection.openPassword.isEmpty());
    EXPECT_TRUE(reopened->unlock(protection.openPassword));
    EXPECT_EQ(reopened->pageCount(), 2);
}

// Test names are built from the password's role, never the password itself, which may hold
// characters gtest names cannot; for example "aes256_openPassword_saveFlattenedCopy", or
// "aes256OwnerOnlyPrintingWithheld_saveFlattenedCopy" when nothing is unlocked.
INSTANTIATE_TEST_SUITE_P(AppWorkspaceState, EncryptedDocumentCommand, ::testing::ValuesIn(cases()), [](const auto& info) {
    const Case& c = info.param;
    const char* unlocking = c.unlockPassword.isEmpty() ? "_" : c.unlockPassword == c.protection.ownerPassword ? "_ownerPassword_" : "_openPassword_";
    return std::string(c.protection.name) + unlocking + c.command.name;
});

// The lock is checked before anything else: no save panel is requested, no save question is asked
// and no flattening starts.
TEST(AppWorkspaceState, AFlattenedCopyOfALockedDocumentAsksForItToBeUnlockedFirst)
{
    ScriptedWorkspace w;
    w->openFiles({writeLockedPDF(w.path(QStringLiteral("Locked.pdf")))});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    ASSERT_TRUE(session->isLocked());
    w->presentSaveFlattenedCopyPanel();
    EXPECT_EQ(session->statusMessage(), QStringLiteral("Unlock the document to save a flattened copy."));
    EXPECT_TRUE(w.panels->requests.empty());
    EXPECT_TRUE(w.saveQuestion->asked.empty());
    EXPECT_FALSE(w->isSavingFlattenedCopy());
}
