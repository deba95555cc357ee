// Saving never loses what is in the file: an unchanged document writes nothing, a signed file gets
// its changes appended, and a repaired file, a file another program changed and a signed file that
// a save would break are written over only with the user's word. A failed save says why, and a
// replaced file keeps its owner and group.

#include "Document/TrelkDocumentSession.h"
#include "Support/DamagedPDFCorpus.h"
#include "Support/OutputSearch.h"
#include "Support/SignedPDFs.h"
#include "Support/TestDocuments.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace trelk;
using namespace trelk::test;

namespace {

void addSquare(TrelkDocumentSession& session, double y)
{
    PDFPage page = session.document()->pageAtIndex(0);
    PDFAnnotation square(QRectF(300, y, 80, 40), PDFAnnotationSubtype::square);
    page.addAnnotation(square);
    session.pushUndo(TrelkUndoRecord::addedAnnotations({{page, square}}));
}

// Which file is at `path`: every save replaces the file with a new one.
ino_t fileIdentity(const QString& path)
{
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_ino : 0;
}

QDateTime modified(const QString& path)
{
    return QFileInfo(path).lastModified();
}

int qpdfPageCount(const QString& path)
{
    return runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), path}).trimmed().toInt();
}

} // namespace

TEST(TrelkDocumentSessionFileSafety, SavingAnUnchangedDocumentWritesNothing)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("memo.pdf")), TestDocuments::textPDF({{QStringLiteral("Memo")}}));
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    // Looking at the pages draws and reads them; it changes nothing in the file's terms.
    (void)session.document()->pageAtIndex(0).render(1.0);
    const ino_t before = fileIdentity(path);
    const QByteArray bytes = readFile(path);

    EXPECT_TRUE(session.saveInPlaceRisks().empty());
    ASSERT_TRUE(session.saveInPlace());
    EXPECT_EQ(fileIdentity(path), before);
    EXPECT_EQ(readFile(path), bytes);
    EXPECT_EQ(session.statusMessage(), QStringLiteral("Saved memo.pdf"));

    // Changed, it is written; saved, it is unchanged again.
    session.rotateCurrentOrSelectedPages(90);
    ASSERT_TRUE(session.saveInPlace());
    EXPECT_NE(readFile(path), bytes);
    const ino_t saved = fileIdentity(path);
    EXPECT_NE(saved, before);
    ASSERT_TRUE(session.saveInPlace());
    EXPECT_EQ(fileIdentity(path), saved);

    // A document that was not read from the file is written, changed or not.
    TrelkDocumentSession other(PDFDocument::fromData(TestDocuments::textPDF({{QStringLiteral("Other")}})), path);
    ASSERT_TRUE(other.saveInPlace());
    EXPECT_EQ(TestDocuments::extractedText(path), QStringLiteral("Other"));
}

TEST(TrelkDocumentSessionFileSafety, ASignedFileGetsItsChangesAppendedAndKeepsItsSignatures)
{
    QTemporaryDir folder;
    const QByteArray original = signedPDF();
    const QString path = writeFile(folder.filePath(QStringLiteral("contract.pdf")), original);
    TrelkDocumentSession session(PDFDocument::openFile(path), path);

    // Save with no edit: the signed file stays exactly as it was.
    const ino_t before = fileIdentity(path);
    ASSERT_TRUE(session.saveInPlace());
    EXPECT_EQ(fileIdentity(path), before);

    addSquare(session, 300);
    EXPECT_TRUE(session.saveInPlaceRisks().empty());
    ASSERT_TRUE(session.saveInPlace()) << session.saveFailure().toStdString();
    EXPECT_TRUE(readFile(path).startsWith(original));
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));

    // Save As makes a copy that is signed as validly, and saving there goes on appending.
    const QString copy = folder.filePath(QStringLiteral("copy.pdf"));
    ASSERT_TRUE(session.saveAs(copy));
    addSquare(session, 400);
    ASSERT_TRUE(session.saveInPlace());
    EXPECT_TRUE(readFile(copy).startsWith(original));
    EXPECT_TRUE(pdfsigFindsEverySignatureValid(copy)) << pdfsigReport(copy).toStdString();
    auto reopened = PDFDocument::openFile(copy);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->pageAtIndex(0).annotations().size(), 4u);
}

TEST(TrelkDocumentSessionFileSafety, BreakingASignatureNeedsTheUsersWord)
{
    QTemporaryDir folder;
    const QByteArray original = signedPDF();
    const QString path = writeFile(folder.filePath(QStringLiteral("contract.pdf")), original);
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    // A document that replaces the one read from the file (as burning in or compressing does)
    // cannot be appended to the signed bytes.
    session.replaceDocumentPreservingView(PDFDocument::fromData(session.document()->dataRepresentation()));

    EXPECT_EQ(session.saveInPlaceRisks(), std::vector<SaveRisk>{SaveRisk::invalidatesSignatures});
    EXPECT_FALSE(session.saveInPlace());
    EXPECT_EQ(readFile(path), original);
    EXPECT_TRUE(session.isDirty());

    ASSERT_TRUE(session.saveInPlace({SaveRisk::invalidatesSignatures}));
    EXPECT_FALSE(pdfsigFindsEverySignatureValid(path));
    // Once they are broken there is nothing left to ask about.
    session.rotateCurrentOrSelectedPages(90);
    EXPECT_TRUE(session.saveInPlaceRisks().empty());
}

namespace {

// The user's answer when a signed file would keep what was removed from it.
struct SignedRemovalCase {
    const char* name;
    SaveRisk accepted;
    // Afterwards the file's signature is still valid, and the removed page can be cut out of it.
    bool signatureKept;
};

void PrintTo(const SignedRemovalCase& c, std::ostream* out)
{
    *out << c.name;
}

class RemovingFromASignedFile : public ::testing::TestWithParam<SignedRemovalCase> {};

} // namespace

TEST_P(RemovingFromASignedFile, SavesWhatTheUserChose)
{
    QTemporaryDir folder;
    const QByteArray original = signedPDFWithContent();
    const QString path = writeFile(folder.filePath(QStringLiteral("contract.pdf")), original);
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    session.setSelectedPageIndices({1});
    session.deleteSelectedOrCurrentPage();
    ASSERT_EQ(session.pageCount(), 1);

    // Save and Save As alike wait for the user's word.
    EXPECT_EQ(session.saveInPlaceRisks(), std::vector<SaveRisk>{SaveRisk::keepsRemovedContentInSignedFile});
    EXPECT_EQ(session.saveAsRisks(), std::vector<SaveRisk>{SaveRisk::keepsRemovedContentInSignedFile});
    EXPECT_FALSE(session.saveInPlace());
    EXPECT_FALSE(session.saveAs(folder.filePath(QStringLiteral("copy.pdf"))));
    EXPECT_EQ(readFile(path), original);
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("copy.pdf"))));

    ASSERT_TRUE(session.saveInPlace({GetParam().accepted})) << session.saveFailure().toStdString();
    EXPECT_FALSE(session.isDirty());
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    EXPECT_EQ(qpdfPageCount(path), 1);
    EXPECT_FALSE(TestDocuments::extractedText(path).contains(QStringLiteral("Second page secret")));
    const QString signedRevision = textOfSignedRevision(path, original.size(), folder.path());
    if (GetParam().signatureKept) {
        EXPECT_TRUE(readFile(path).startsWith(original));
        EXPECT_TRUE(pdfsigFindsEverySignatureValid(path)) << pdfsigReport(path).toStdString();
        // As the question said: the signed original still holds the page.
        EXPECT_TRUE(signedRevision.contains(QStringLiteral("Second page secret"))) << signedRevision.toStdString();
    } else {
        EXPECT_TRUE(pdfsigReport(path).contains(QStringLiteral("The signature form field is not signed."))) << pdfsigReport(path).toStdString();
        EXPECT_FALSE(rawObjects(path).contains(QStringLiteral("Second page secret")));
        EXPECT_FALSE(rawObjects(path).contains(QStringLiteral("Note on page two")));
        EXPECT_FALSE(signedRevision.contains(QStringLiteral("Second page secret")));
    }
    // The next change asks only while the signatures are there to keep.
    session.rotateCurrentOrSelectedPages(90);
    EXPECT_EQ(session.saveInPlaceRisks().empty(), !GetParam().signatureKept);
}

INSTANTIATE_TEST_SUITE_P(TrelkDocumentSessionFileSafety, RemovingFromASignedFile,
                         ::testing::Values(SignedRemovalCase{"KeepSignatures", SaveRisk::keepsRemovedContentInSignedFile, true},
                                           SignedRemovalCase{"RemoveForGood", SaveRisk::invalidatesSignatures, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TrelkDocumentSessionFileSafety, SavingAFileWithOtherNamesWritesThroughThem)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("memo.pdf")), TestDocuments::textPDF({{QStringLiteral("Memo")}}));
    const QString otherName = folder.filePath(QStringLiteral("memo-link.pdf"));
    ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(otherName).constData()), 0);
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    session.rotateCurrentOrSelectedPages(90);
    ASSERT_TRUE(session.saveInPlace()) << session.saveFailure().toStdString();

    EXPECT_EQ(fileIdentity(path), fileIdentity(otherName));
    EXPECT_EQ(TestDocuments::pageRotations(otherName), std::vector<int>{90});
    // Written through the file, the session still knows it as its own.
    session.rotateCurrentOrSelectedPages(90);
    EXPECT_TRUE(session.saveInPlaceRisks().empty());
}

TEST(TrelkDocumentSessionFileSafety, ARepairedFileIsReplacedOnlyWithTheUsersWord)
{
    QTemporaryDir folder;
    const QByteArray original = crossReferenceLoopPDF(30);
    const QString path = writeFile(folder.filePath(QStringLiteral("looped.pdf")), original);
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    ASSERT_EQ(session.pageCount(), 30);
    EXPECT_TRUE(session.isFileDamaged());

    // No edit at all: saving would still replace the file, so it asks.
    EXPECT_EQ(session.saveInPlaceRisks(), std::vector<SaveRisk>{SaveRisk::replacesDamagedFile});
    EXPECT_FALSE(session.saveInPlace());
    EXPECT_EQ(readFile(path), original);

    ASSERT_TRUE(session.saveInPlace({SaveRisk::replacesDamagedFile}));
    EXPECT_FALSE(session.isFileDamaged());
    EXPECT_EQ(qpdfPageCount(path), 30);
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    EXPECT_TRUE(session.saveInPlaceRisks().empty());
}

TEST(TrelkDocumentSessionFileSafety, AFileAnotherProgramChangedIsOverwrittenOnlyWithTheUsersWord)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("memo.pdf")), TestDocuments::textPDF({{QStringLiteral("Mine")}}));
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    session.rotateCurrentOrSelectedPages(90);
    // Another program saves the file, keeping its size and time: the bytes still tell.
    QByteArray theirs = readFile(path);
    const QDateTime time = modified(path);
    ASSERT_TRUE(theirs.startsWith("%PDF-1."));
    theirs[7] = theirs[7] == '7' ? '6' : '7';
    replaceFile(path, theirs);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(time, QFileDevice::FileModificationTime);
    }

    EXPECT_EQ(session.saveInPlaceRisks(), std::vector<SaveRisk>{SaveRisk::overwritesOtherChanges});
    EXPECT_FALSE(session.saveInPlace());
    EXPECT_EQ(readFile(path), theirs);

    ASSERT_TRUE(session.saveInPlace({SaveRisk::overwritesOtherChanges}));
    EXPECT_EQ(TestDocuments::pageRotations(path), std::vector<int>{90});
    // Saved, the file is the session's own again.
    session.rotateCurrentOrSelectedPages(90);
    EXPECT_TRUE(session.saveInPlaceRisks().empty());
}

TEST(TrelkDocumentSessionFileSafety, AFailedSaveSaysWhy)
{
    QTemporaryDir folder;
    const QString docs = folder.filePath(QStringLiteral("docs"));
    ASSERT_TRUE(QDir().mkpath(docs));
    const QString path = writeFile(docs + QStringLiteral("/memo.pdf"), TestDocuments::textPDF({{QStringLiteral("Memo")}}));
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    session.rotateCurrentOrSelectedPages(90);

    EXPECT_FALSE(session.saveAs(folder.filePath(QStringLiteral("missing/memo.pdf"))));
    EXPECT_EQ(session.saveFailure(),
              QStringLiteral("The folder \u201C%1\u201D does not exist.").arg(folder.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(session.saveAs(docs));
    EXPECT_EQ(session.saveFailure(), QStringLiteral("\u201Cdocs\u201D is a folder."));
    {
        TestDocuments::UnwritableFolder unwritable(docs);
        ASSERT_TRUE(unwritable.isUnwritable());
        EXPECT_FALSE(session.saveInPlace());
        EXPECT_EQ(session.saveFailure(), QStringLiteral("The folder \u201C%1\u201D is not writable.").arg(docs));
    }
    EXPECT_TRUE(session.isDirty());
    EXPECT_EQ(TestDocuments::pageRotations(path), std::vector<int>{0});
    ASSERT_TRUE(session.saveInPlace());
    EXPECT_TRUE(session.saveFailure().isEmpty());
}

TEST(TrelkDocumentSessionFileSafety, AReplacedFileKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file another owner needs the administrator";
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("shared.pdf")), TestDocuments::textPDF({{QStringLiteral("Shared")}}));
    // A file of another user, shared through a group the saver is not in.
    const uid_t owner = 65534;
    const gid_t group = 65533;
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), owner, group), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0);
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    session.rotateCurrentOrSelectedPages(90);
    ASSERT_TRUE(session.saveInPlace());

    struct stat saved {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &saved), 0);
    EXPECT_EQ(saved.st_uid, owner);
    EXPECT_EQ(saved.st_gid, group);
    EXPECT_EQ(saved.st_mode & 07777, 0664u);
    EXPECT_EQ(TestDocuments::pageRotations(path), std::vector<int>{90});
}
