/*
 * Tests the sheet that saves an encrypted copy of the open document. It checks the sheet's initial
 * state, the order in which password errors are reported, the proposed file name, and the
 * behaviour on a cancelled panel or a failed write. The written file is inspected with the
 * external qpdf tool and reopened through PDFDocument, which checks the revision, cipher,
 * permissions and owner password. The fixture opens a two-page document under a display name and
 * types into fields by object name, so validation sees text entered as a user would.
 */
#include "Sheets/SecurityEncryptSheet.h"

#include "Sheets/SheetTestSupport.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMap>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Object names of the three password line edits, looked up with child<QLineEdit>.
const QString userField = QStringLiteral("userPasswordField");
const QString confirmField = QStringLiteral("confirmPasswordField");
const QString ownerField = QStringLiteral("ownerPasswordField");

struct Fixture : SheetFixture<SecurityEncryptSheet> {
    // Two numbered pages, so the reopened copy can be checked for a page count of 2; the display
    // name drives the proposed file name.
    explicit Fixture(const QString& name = QStringLiteral("Report.pdf")) : SheetFixture(TestDocuments::numberedDocument(2), name) {}

    void type(const QString& field, const QString& text) { QTest::keyClicks(child<QLineEdit>(*sheet, field), text); }
    void setPermission(const QString& box, bool allowed) { child<QCheckBox>(*sheet, box)->setChecked(allowed); }
};

// qpdf's account of the file's encryption, "name: value" lines and "name = value" lines alike.
QMap<QString, QString> showEncryption(const QString& path, const QString& password)
{
    QMap<QString, QString> entries;
    // The password goes to qpdf as a --password= argument, and the report is split into lines
    // below.
    const QString report = runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path});
    for (const QString& line : report.split(QLatin1Char('\n'))) {
        // The first separator found on a line wins, and at > 0 skips lines whose name part would
        // be empty.
        for (const QString& separator : {QStringLiteral(": "), QStringLiteral(" = ")}) {
            const qsizetype at = line.indexOf(separator);
            if (at > 0) {
                entries.insert(line.left(at).trimmed(), line.mid(at + separator.size()).trimmed());
                break;
            }
        }
        // These lines are also appended, each ending in ';', to a single "supplied" entry, so
        // several such lines accumulate and a test can search the result for the owner-password
        // phrase.
        if (line.startsWith(QLatin1String("Supplied password is")))
            entries[QStringLiteral("supplied")] += line.trimmed() + QLatin1Char(';');
    }
    return entries;
}

} // namespace

TEST(SecurityEncryptSheet, OpensWithEmptyMaskedFieldsAndBothPermissions)
{
    Fixture f;
    // The sheet opens at 470 by 390, with all three fields masked and empty and both permissions
    // allowed.
    EXPECT_EQ(f.sheet->size(), QSize(470, 390));
    for (const QString& name : {userField, confirmField, ownerField}) {
        const QLineEdit* field = child<QLineEdit>(*f.sheet, name);
        EXPECT_EQ(field->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(field->text().isEmpty());
    }
    EXPECT_TRUE(child<QCheckBox>(*f.sheet, QStringLiteral("allowPrintingBox"))->isChecked());
    EXPECT_TRUE(child<QCheckBox>(*f.sheet, QStringLiteral("allowCopyingBox"))->isChecked());
    EXPECT_FALSE(shows(*f.sheet, QStringLiteral("errorLine")));
}

// Checked in this order, before any panel opens.
TEST(SecurityEncryptSheet, RefusesMissingMismatchedAndOverlongPasswords)
{
    // 128 ASCII characters is 128 bytes, one over the 127-byte limit. The rows show the order: a
    // missing open password is reported even when a confirmation is typed, the match is
    // case-sensitive, an empty confirmation is a mismatch, and an overlong owner password is
    // refused on its own.
    const QString overlong(128, QLatin1Char('x'));
    const struct {
        QString user;
        QString confirm;
        QString owner;
        const char* message;
    } cases[] = {
        {{}, {}, {}, "Please enter an Open Password."},
        {{}, QStringLiteral("secret"), {}, "Please enter an Open Password."},
        {QStringLiteral("secret"), QStringLiteral("Secret"), {}, "Passwords do not match."},
        {QStringLiteral("secret"), {}, {}, "Passwords do not match."},
        {overlong, overlong, {}, "Passwords can be at most 127 bytes long."},
        {QStringLiteral("secret"), QStringLiteral("secret"), overlong, "Passwords can be at most 127 bytes long."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Fixture f;
        f.type(userField, c.user);
        f.type(confirmField, c.confirm);
        f.type(ownerField, c.owner);
        click(*f.sheet, QStringLiteral("saveButton"));
        EXPECT_EQ(shownText(*f.sheet, QStringLiteral("errorLine")), QString::fromLatin1(c.message));
        // Validation fails before the file panel is asked for anything, and the dialog is not
        // accepted.
        EXPECT_TRUE(f.workspace.panels->requests.empty());
        EXPECT_NE(f.sheet->result(), QDialog::Accepted);
    }
}

// The copy is AES-256 (R6), opens with the open password, carries the chosen permissions and the
// owner password (the open password when none is given); the open document stays as it was.
TEST(SecurityEncryptSheet, WritesAnAES256CopyWithTheChosenPermissions)
{
    // All four combinations of the two permissions are covered, alternating between an empty owner
    // password and a given one.
    const struct {
        bool printing;
        bool copying;
        QString owner;
    } cases[] = {
        {true, true, {}},
        {false, true, QStringLiteral("boss")},
        {true, false, {}},
        {false, false, QStringLiteral("boss")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.printing << c.copying << c.owner.toStdString());
        Fixture f;
        // Blanks are a password like any other.
        const QString password = QStringLiteral(" open sesame ");
        f.type(userField, password);
        f.type(confirmField, password);
        f.type(ownerField, c.owner);
        f.setPermission(QStringLiteral("allowPrintingBox"), c.printing);
        f.setPermission(QStringLiteral("allowCopyingBox"), c.copying);
        const QString path = f.workspace.path(QStringLiteral("Locked copy.pdf"));
        f.workspace.panels->saveAnswers = {path};
        click(*f.sheet, QStringLiteral("saveButton"));

        const FilePanelRequest& request = f.workspace.panels->requests.back();
        EXPECT_EQ(request.title, QStringLiteral("Save Encrypted PDF"));
        // The display name's ".pdf" is replaced by " (Encrypted).pdf".
        EXPECT_EQ(request.proposedName, QStringLiteral("Report (Encrypted).pdf"));
        EXPECT_EQ(f.sheet->result(), QDialog::Accepted);
        EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Saved AES-256 encrypted PDF: Locked copy.pdf"));

        const QMap<QString, QString> encryption = showEncryption(path, password);
        // R 6 with AESv3 stream encryption is what qpdf reports for AES-256.
        EXPECT_EQ(encryption.value(QStringLiteral("R")), QStringLiteral("6"));
        EXPECT_EQ(encryption.value(QStringLiteral("stream encryption method")), QStringLiteral("AESv3"));
        EXPECT_EQ(encryption.value(QStringLiteral("print high resolution")), c.printing ? "allowed" : "not allowed");
        EXPECT_EQ(encryption.value(QStringLiteral("extract for any purpose")), c.copying ? "allowed" : "not allowed");
        // With no owner password typed, the open password must also unlock owner rights.
        const QString owner = c.owner.isEmpty() ? password : c.owner;
        EXPECT_TRUE(showEncryption(path, owner).value(QStringLiteral("supplied")).contains(QStringLiteral("Supplied password is owner password;")));
        // A wrong password must not be reported as the owner password.
        EXPECT_FALSE(showEncryption(path, QStringLiteral("not it")).value(QStringLiteral("supplied")).contains(QStringLiteral("owner")));
        EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path, password));

        const auto reopened = PDFDocument::openFile(path);
        ASSERT_TRUE(reopened);
        EXPECT_TRUE(reopened->isLocked());
        // The trimmed password fails, which shows the leading and trailing blanks were kept as
        // part of the password.
        EXPECT_FALSE(reopened->unlock(QStringLiteral("open sesame")));
        ASSERT_TRUE(reopened->unlock(password));
        EXPECT_EQ(reopened->pageCount(), 2);

        // Only the copy is encrypted; the open document is neither encrypted nor marked dirty.
        EXPECT_FALSE(f.session->document()->isEncrypted());
        EXPECT_FALSE(f.session->isDirty());
        // Nothing typed stays in the closed sheet.
        for (const QString& name : {userField, confirmField, ownerField})
            EXPECT_TRUE(child<QLineEdit>(*f.sheet, name)->text().isEmpty());
    }
}

TEST(SecurityEncryptSheet, ADisplayNameWithoutExtensionGetsTheSuffixAppended)
{
    // A name without an extension gets the suffix appended, while "scan.tiff" has its extension
    // replaced, giving "scan (Encrypted).pdf".
    for (const auto& [name, proposed] : {std::pair{"Minutes", "Minutes (Encrypted).pdf"}, std::pair{"scan.tiff", "scan (Encrypted).pdf"}}) {
        Fixture f(QString::fromLatin1(name));
        f.type(userField, QStringLiteral("pw"));
        f.type(confirmField, QStringLiteral("pw"));
        click(*f.sheet, QStringLiteral("saveButton"));
        EXPECT_EQ(f.workspace.panels->requests.back().proposedName, QString::fromLatin1(proposed));
    }
}

// A cancelled panel takes an earlier red line away and writes nothing; a failed write keeps the file
// that was there and shows why, without the password.
TEST(SecurityEncryptSheet, CancelledPanelAndFailedWriteLeaveFilesAlone)
{
    Fixture f;
    // Saving with empty fields first shows the error line. The valid second try, with no answer
    // queued, cancels the panel, which clears that error and leaves the sheet open.
    click(*f.sheet, QStringLiteral("saveButton"));
    ASSERT_TRUE(shows(*f.sheet, QStringLiteral("errorLine")));
    f.type(userField, QStringLiteral("hunter2"));
    f.type(confirmField, QStringLiteral("hunter2"));
    click(*f.sheet, QStringLiteral("saveButton"));
    EXPECT_FALSE(shows(*f.sheet, QStringLiteral("errorLine")));
    EXPECT_NE(f.sheet->result(), QDialog::Accepted);

    const QString folder = f.workspace.path(QStringLiteral("closed"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/copy.pdf");
    writeFile(path, "old bytes");
    TestDocuments::UnwritableFolder unwritable(folder);
    // Unlike a skip, this asserts the folder really is unwritable, so the test fails on a system
    // where it is not.
    ASSERT_TRUE(unwritable.isUnwritable());
    f.workspace.panels->saveAnswers = {path};
    click(*f.sheet, QStringLiteral("saveButton"));
    EXPECT_EQ(readFile(path), QByteArray("old bytes"));
    const QString message = shownText(*f.sheet, QStringLiteral("errorLine"));
    EXPECT_TRUE(message.contains(QStringLiteral("copy.pdf"))) << message.toStdString();
    // The error names the target file but never echoes the typed password.
    EXPECT_FALSE(message.contains(QStringLiteral("hunter2")));
    EXPECT_NE(f.sheet->result(), QDialog::Accepted);
    // What the user typed is still there for another try.
    EXPECT_EQ(child<QLineEdit>(*f.sheet, userField)->text(), QStringLiteral("hunter2"));
}

TEST(SecurityEncryptSheet, ALockedDocumentIsNotEncryptedUntilUnlocked)
{
    // Delegates to the shared sheet helper, passing the object name of the button that starts
    // saving.
    expectLockedUntilUnlocked<SecurityEncryptSheet>(QStringLiteral("saveButton"));
}
