// An unlocked encrypted document saved in place after page edits stays encrypted with its own passwords.

#include "Document/TrelkDocumentSession.h"
#include "Support/TestDocuments.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;

namespace {

// Three numbered pages, encrypted by qpdf with AES-256, "open" and "owner", printing withheld.
QString writeEncryptedDocument(const QTemporaryDir& folder)
{
    const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
    EXPECT_NO_THROW(TestDocuments::numberedDocument(3)->write(plain));
    const QString path = folder.filePath(QStringLiteral("secret.pdf"));
    int status = -1;
    test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("open"), QStringLiteral("owner"),
                                          QStringLiteral("256"), QStringLiteral("--print=none"), QStringLiteral("--"), plain, path},
                  &status);
    EXPECT_EQ(status, 0);
    return path;
}

QString showEncryption(const QString& path)
{
    return test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=open"), path});
}

QString textOf(const QString& path)
{
    return test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-upw"), QStringLiteral("open"), path, QStringLiteral("-")}).simplified();
}

} // namespace

TEST(TrelkDocumentSession, SavingAnUnlockedDocumentAfterAPageEditKeepsItsEncryption)
{
    QTemporaryDir folder;
    const QString path = writeEncryptedDocument(folder);
    const QString originalEncryption = showEncryption(path);

    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    ASSERT_TRUE(session.unlock(QStringLiteral("open")));
    // Each page command keeps the document's bytes for its undo record.
    session.deleteSelectedOrCurrentPage();
    ASSERT_EQ(session.pageCount(), 2);
    ASSERT_TRUE(session.saveInPlace());

    EXPECT_EQ(showEncryption(path), originalEncryption);
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path, QStringLiteral("open")));
    EXPECT_EQ(textOf(path), QStringLiteral("Page 2 Page 3"));
}

// Burning in redactions and compressing replace the document with one made from its decrypted
// bytes; their undo and redo swap the two documents.
TEST(TrelkDocumentSession, ADocumentReplacedFromDecryptedBytesIsSavedWithTheFilesEncryption)
{
    QTemporaryDir folder;
    const QString path = writeEncryptedDocument(folder);
    const QString originalEncryption = showEncryption(path);
    TrelkDocumentSession session(PDFDocument::openFile(path), path);
    ASSERT_TRUE(session.unlock(QStringLiteral("open")));
    auto replacement = PDFDocument::fromData(session.document()->dataRepresentation());
    ASSERT_TRUE(replacement);
    replacement->removePageAtIndex(0);
    session.pushUndo(TrelkUndoRecord::documentReplacement(session.document(), replacement, 0, 0));
    session.replaceDocumentPreservingView(replacement);

    for (const char* step : {"replaced", "undone and redone"}) {
        SCOPED_TRACE(step);
        ASSERT_TRUE(session.document()->isEncrypted());
        ASSERT_TRUE(session.saveInPlace());
        EXPECT_EQ(showEncryption(path), originalEncryption);
        EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path, QStringLiteral("open")));
        EXPECT_EQ(textOf(path), QStringLiteral("Page 2 Page 3"));
        session.undo();
        EXPECT_EQ(session.pageCount(), 3);
        session.redo();
        EXPECT_EQ(session.pageCount(), 2);
    }
}
