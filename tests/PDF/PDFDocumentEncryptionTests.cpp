// Saving an unlocked encrypted document keeps its own encryption, whatever was written in between.

#include "PDF/PDFDocument.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

using namespace trelk;
using namespace trelk::test;

namespace {

// Program name given to every runTool call that asks qpdf to encrypt, inspect or check a file.
const QString qpdf = QStringLiteral("qpdf");

// One way of encrypting the three-page test file, with the passwords the tests then use to open it
// and to read its text; an empty openPassword means the file opens without one.
struct EncryptedFile {
    const char* name;
    QStringList qpdfEncryption; // qpdf's arguments before "-- in out"
    QString openPassword;
    QString ownerPassword;
};

// Four protections: AES-256 with both passwords, AES-256 with only an owner password and printing
// withheld, AES-128 with text extraction withheld, and 128-bit RC4, which qpdf only writes when
// weak crypto is allowed.
const EncryptedFile encryptedFiles[] = {
    {"aes256", {"--encrypt", "open", "owner", "256"}, "open", "owner"},
    {"aes256OwnerOnlyPrintingWithheld", {"--encrypt", "", "owner", "256", "--print=none"}, "", "owner"},
    {"aes128CopyingWithheld", {"--encrypt", "open", "owner", "128", "--use-aes=y", "--extract=n"}, "open", "owner"},
    {"rc4", {"--allow-weak-crypto", "--encrypt", "open", "owner", "128", "--use-aes=n"}, "open", "owner"},
};

// Lets gtest name the parameter in test output instead of dumping its bytes.
void PrintTo(const EncryptedFile& file, std::ostream* out)
{
    *out << file.name;
}

// qpdf's text report of method, key length and permissions; tests compare the whole text of two
// files, so any difference in any of these fails.
QString showEncryption(const QString& path, const QString& password)
{
    return runTool(qpdf, {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path});
}

// qpdf's exit status for the question; the tests read 0 as "asks for a password" and 2 as "not
// encrypted".
int requiresPassword(const QString& path)
{
    int status = -1;
    runTool(qpdf, {QStringLiteral("--requires-password"), path}, &status);
    return status;
}

// The text of each page as Poppler reads it, opened with the owner password.
QStringList pageTexts(const QString& path, const QString& ownerPassword)
{
    // pdftotext ends each page with a form feed, and "-" sends the text to standard output.
    const QString text = runTool(QStringLiteral("pdftotext"), {QStringLiteral("-opw"), ownerPassword, path, QStringLiteral("-")});
    QStringList pages = text.split(QLatin1Char('\f'));
    // Splitting "a\fb\f" gives "a", "b" and an empty last piece; dropping that piece makes the
    // list length equal the page count.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    // Collapsing whitespace keeps the comparison independent of how pdftotext lays out lines.
    for (QString& page : pages)
        page = page.simplified();
    return pages;
}

// Three text pages, encrypted by qpdf as `file` says, written into `folder` as `name`. Empty when
// qpdf fails.
QString encryptedThreePages(const QTemporaryDir& folder, const EncryptedFile& file, const QString& name)
{
    const QString plain = writeFile(folder.filePath(QStringLiteral("plain.pdf")),
                                    makeTextPDF({{"Page one"}, {"Page two"}, {"Page three"}}));
    const QString path = folder.filePath(name);
    int status = -1;
    // Encryption options first, then "--" to end them, then input and output paths.
    runTool(qpdf, file.qpdfEncryption + QStringList{QStringLiteral("--"), plain, path}, &status);
    // Callers assert the path is not empty, so a qpdf failure stops the test before anything is
    // opened.
    return status == 0 ? path : QString();
}

// `saved` asks for a password when `original` does, shows the same encryption and permissions under
// both passwords, and passes qpdf's check.
void expectSameProtection(const QString& saved, const QString& original, const EncryptedFile& file)
{
    // Compared with the original's status rather than a fixed value, so the owner-only file, which
    // opens without a password, is held to its own answer.
    EXPECT_EQ(requiresPassword(saved), requiresPassword(original));
    // For the owner-only file the open password is empty, so qpdf is asked once with no password
    // and once with the owner password.
    for (const QString& password : {file.openPassword, file.ownerPassword})
        EXPECT_EQ(showEncryption(saved, password), showEncryption(original, password));
    int check = -1;
    // qpdf must find no structural error in the saved file when opened with the open password.
    runTool(qpdf, {QStringLiteral("--check"), QStringLiteral("--password=") + file.openPassword, saved}, &check);
    EXPECT_EQ(check, 0);
}

// A step run on the unlocked document before it is saved, with the page texts the saved file must
// then show.
struct Operation {
    const char* name;
    std::function<void(PDFDocument&)> run;
    QStringList expectedPages;
};

const Operation operations[] = {
    {"saveOnly", [](PDFDocument&) {}, {"Page one", "Page two", "Page three"}},
    {"byteSnapshots",
     [](PDFDocument& document) {
         // What every undo record and every background task (recognition, scans) takes.
         EXPECT_FALSE(document.dataRepresentation().isEmpty());
         // Both byte forms must be producible from an encrypted document without disturbing what
         // write later produces.
         EXPECT_FALSE(PDFDocumentSnapshot::capture(document).isEmpty());
     },
     {"Page one", "Page two", "Page three"}},
    {"deletePage",
     [](PDFDocument& document) {
         const QByteArray before = document.dataRepresentation();
         // Removing the first page leaves the expected texts "Page two" and "Page three".
         document.removePageAtIndex(0);
         const QByteArray after = document.dataRepresentation();
         EXPECT_FALSE(before.isEmpty() || after.isEmpty());
     },
     {"Page two", "Page three"}},
    {"encryptedCopy",
     [](PDFDocument& document) {
         // A copy with its own passwords and copying withheld; the later save must still carry the
         // original file's protection, not these settings.
         PDFWriteOptions copy;
         copy.encrypt = true;
         copy.userPassword = QStringLiteral("copy-open");
         copy.ownerPassword = QStringLiteral("copy-owner");
         copy.allowsCopying = false;
         EXPECT_FALSE(document.dataRepresentation(copy).isEmpty());
     },
     {"Page one", "Page two", "Page three"}},
};

void PrintTo(const Operation& operation, std::ostream* out)
{
    *out << operation.name;
}

// Each case pairs one encryption with one operation.
class EncryptedDocumentSave : public ::testing::TestWithParam<std::tuple<EncryptedFile, Operation>> {};

TEST_P(EncryptedDocumentSave, KeepsItsOwnEncryptionPasswordsAndPermissions)
{
    const auto& [file, operation] = GetParam();
    QTemporaryDir folder;
    const QString original = encryptedThreePages(folder, file, QStringLiteral("original.pdf"));
    ASSERT_FALSE(original.isEmpty());

    auto document = PDFDocument::openFile(original);
    ASSERT_TRUE(document);
    // For the owner-only file this unlocks with the empty password.
    ASSERT_TRUE(document->unlock(file.openPassword));
    ASSERT_TRUE(document->isEncrypted());
    operation.run(*document);
    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    ASSERT_NO_THROW(document->write(saved));
    // A second save after the first must not differ either.
    document->dataRepresentation();
    const QString savedAgain = folder.filePath(QStringLiteral("saved-again.pdf"));
    ASSERT_NO_THROW(document->write(savedAgain));

    for (const QString& path : {saved, savedAgain}) {
        SCOPED_TRACE(path.toStdString());
        expectSameProtection(path, original, file);
        EXPECT_EQ(pageTexts(path, file.ownerPassword), operation.expectedPages);
        auto reopened = PDFDocument::openFile(path);
        ASSERT_TRUE(reopened);
        // A reopened file starts locked only when it has an open password.
        EXPECT_EQ(reopened->isLocked(), !file.openPassword.isEmpty());
        EXPECT_TRUE(reopened->unlock(file.openPassword));
        EXPECT_EQ(reopened->pageCount(), operation.expectedPages.size());
    }
}

// Combine yields every encryption with every operation, four by four, named like
// "aes256_saveOnly".
INSTANTIATE_TEST_SUITE_P(PDFDocument, EncryptedDocumentSave,
                         ::testing::Combine(::testing::ValuesIn(encryptedFiles), ::testing::ValuesIn(operations)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

// Writing an encrypted copy must not turn the document itself into an encrypted one.
TEST(PDFDocument, AnEncryptedCopyLeavesAPlainDocumentPlain)
{
    QTemporaryDir folder;
    auto document = PDFDocument::fromData(makeTextPDF({{"Plain"}}));
    ASSERT_TRUE(document);
    PDFWriteOptions copy;
    copy.encrypt = true;
    copy.userPassword = QStringLiteral("copy-open");
    copy.ownerPassword = QStringLiteral("copy-owner");
    const QString copyPath = writeFile(folder.filePath(QStringLiteral("copy.pdf")), document->dataRepresentation(copy));
    // Status 0: the copy asks for a password.
    EXPECT_EQ(requiresPassword(copyPath), 0);
    EXPECT_FALSE(document->isEncrypted());

    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    ASSERT_NO_THROW(document->write(saved));
    // The document's own save stays unencrypted after the encrypted copy.
    EXPECT_EQ(requiresPassword(saved), 2) << "2: not encrypted";
    int check = -1;
    runTool(qpdf, {QStringLiteral("--check"), saved}, &check);
    EXPECT_EQ(check, 0);
    EXPECT_EQ(runTool(QStringLiteral("pdftotext"), {saved, QStringLiteral("-")}).simplified(), QStringLiteral("Plain"));
}

} // namespace

namespace {

// The file with its cross-reference table unusable, so that the engine rebuilds it by scanning.
QByteArray withBrokenCrossReference(QByteArray file)
{
    // The last startxref is taken; with none, an empty array is returned and the test works on an
    // empty file.
    const qsizetype at = file.lastIndexOf("startxref");
    if (at < 0)
        return {};
    // Everything from the keyword on is replaced by an offset that does not lead to the table, so
    // the engine has to rebuild it.
    return file.left(at) + "startxref\n999999\n%%EOF\n";
}

class DamagedEncryptedDocumentSave : public ::testing::TestWithParam<EncryptedFile> {};

TEST_P(DamagedEncryptedDocumentSave, IsWrittenSoThatItsPasswordsStillOpenIt)
{
    const EncryptedFile& file = GetParam();
    QTemporaryDir folder;
    // The intact file stays as the reference whose protection the repaired save must match.
    const QString sound = encryptedThreePages(folder, file, QStringLiteral("sound.pdf"));
    ASSERT_FALSE(sound.isEmpty());
    const QString damaged = writeFile(folder.filePath(QStringLiteral("damaged.pdf")), withBrokenCrossReference(readFile(sound)));

    auto document = PDFDocument::openFile(damaged);
    ASSERT_TRUE(document);
    // The rebuilt document must still recognise its encryption, staying locked when an open
    // password exists.
    EXPECT_EQ(document->isLocked(), !file.openPassword.isEmpty());
    ASSERT_TRUE(document->unlock(file.openPassword));
    ASSERT_EQ(document->pageCount(), 3);
    // Removing the middle page leaves "Page one" and "Page three".
    document->removePageAtIndex(1);
    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    ASSERT_NO_THROW(document->write(saved));

    // Protection is compared with the intact file, not the damaged one.
    expectSameProtection(saved, sound, file);
    EXPECT_EQ(pageTexts(saved, file.ownerPassword), (QStringList{"Page one", "Page three"}));
}

INSTANTIATE_TEST_SUITE_P(PDFDocument, DamagedEncryptedDocumentSave, ::testing::ValuesIn(encryptedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace

class EncryptedDocumentReplacement : public ::testing::TestWithParam<EncryptedFile> {};

// Compressing, burning in redactions and merging on a snapshot give a new document made from the
// decrypted bytes; saved over the user's file, it must keep that file's protection.
TEST_P(EncryptedDocumentReplacement, KeepsTheEncryptionOfTheDocumentItReplaced)
{
    const EncryptedFile& file = GetParam();
    QTemporaryDir folder;
    const QString original = encryptedThreePages(folder, file, QStringLiteral("original.pdf"));
    ASSERT_FALSE(original.isEmpty());
    auto document = PDFDocument::openFile(original);
    ASSERT_TRUE(document);
    ASSERT_TRUE(document->unlock(file.openPassword));

    // The unlocked document's bytes are decrypted, so the replacement starts plain, as the next
    // assertion requires.
    auto replacement = PDFDocument::fromData(document->dataRepresentation());
    ASSERT_TRUE(replacement);
    ASSERT_FALSE(replacement->isEncrypted());
    // Removing the first page leaves pages two and three in the saved file.
    replacement->removePageAtIndex(0);
    // After this the replacement reports the same encryption state and permissions as the document
    // it replaces.
    replacement->keepEncryptionOf(*document);
    EXPECT_TRUE(replacement->isEncrypted());
    EXPECT_EQ(replacement->allowsPrinting(), document->allowsPrinting());
    EXPECT_EQ(replacement->allowsCopying(), document->allowsCopying());
    // A replacement of the replacement (undo of a merge, a second compression) keeps it too.
    auto second = PDFDocument::fromData(replacement->dataRepresentation());
    ASSERT_TRUE(second);
    // Taking the protection from the replacement rather than the original checks that carried-over
    // encryption can be passed on again.
    second->keepEncryptionOf(*replacement);
    // Snapshots stay the decrypted form that background work opens.
    auto snapshot = PDFDocumentSnapshot::capture(*second).openOrThrow();
    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->isEncrypted());

    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    const QString savedSecond = folder.filePath(QStringLiteral("saved-second.pdf"));
    ASSERT_NO_THROW(replacement->write(saved));
    ASSERT_NO_THROW(second->write(savedSecond));
    // Both the first and the second replacement must match the original's protection, texts and
    // page count.
    for (const QString& path : {saved, savedSecond}) {
        SCOPED_TRACE(path.toStdString());
        expectSameProtection(path, original, file);
        EXPECT_EQ(pageTexts(path, file.ownerPassword), (QStringList{QStringLiteral("Page two"), QStringLiteral("Page three")}));
        auto reopened = PDFDocument::openFile(path);
        ASSERT_TRUE(reopened);
        EXPECT_EQ(reopened->isLocked(), !file.openPassword.isEmpty());
        EXPECT_TRUE(reopened->unlock(file.openPassword));
        EXPECT_EQ(reopened->pageCount(), 2);
    }
}

INSTANTIATE_TEST_SUITE_P(PDFDocument, EncryptedDocumentReplacement, ::testing::ValuesIn(encryptedFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PDFDocument, APlainReplacementOfAPlainDocumentStaysPlain)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"Page one"}}));
    ASSERT_TRUE(document);
    auto replacement = PDFDocument::fromData(document->dataRepresentation());
    ASSERT_TRUE(replacement);
    // Keeping the encryption of a plain document leaves the replacement plain.
    replacement->keepEncryptionOf(*document);
    EXPECT_FALSE(replacement->isEncrypted());
    QTemporaryDir folder;
    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    ASSERT_NO_THROW(replacement->write(saved));
    // Status 2 confirms the saved file carries no encryption at all.
    EXPECT_EQ(requiresPassword(saved), 2); // qpdf: not encrypted
}
