// An unlocked encrypted document saved in place after page edits stays encrypted with its own passwords.

#include "Document/TrelkDocumentSession.h"
#include "Support/TestDocuments.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;

TEST(TrelkDocumentSession, SavingAnUnlockedDocumentAfterAPageEditKeepsItsEncryption)
{
    QTemporaryDir folder;
    const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
    ASSERT_TRUE(TestDocuments::numberedDocument(3)->write(plain));
    const QString path = folder.filePath(QStringLiteral("secret.pdf"));
    int status = -1;
    test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("open"), QStringLiteral("owner"),
                                          QStringLiteral("256"), QStringLiteral("--print=none"), QStringLiteral("--"), plain, path},
                  &status);
    ASSERT_EQ(status, 0);
    const auto showEncryption = [&](const QString& password) {
        return test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"), QStringLiteral("--password=") + password, path});
    };
    const QString originalEncryption = showEncryption(QStringLiteral("open"));

    TrelkDocumentSession session(PDFDocument::open(path), path);
    ASSERT_TRUE(session.unlock(QStringLiteral("open")));
    // Each page command keeps the document's bytes for its undo record.
    session.deleteSelectedOrCurrentPage();
    ASSERT_EQ(session.pageCount(), 2);
    ASSERT_TRUE(session.saveInPlace());

    EXPECT_EQ(showEncryption(QStringLiteral("open")), originalEncryption);
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path, QStringLiteral("open")));
    const QString text = test::runTool(QStringLiteral("pdftotext"), {QStringLiteral("-upw"), QStringLiteral("open"), path,
                                                                    QStringLiteral("-")}).simplified();
    EXPECT_EQ(text, QStringLiteral("Page 2 Page 3"));
}
