// Documents opened from a path read their file as pages need it, from the bytes they opened, whatever
// another program or a save does to the file since; and files are opened on a worker for another
// thread.

#include "PDF/PDFBackgroundOpening.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "Support/OutsideChanges.h"
#include "Support/PageImages.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"
#include "TrelkError.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

using namespace trelk;
using namespace trelk::test;

namespace {

const std::vector<QStringList> threePages{{QStringLiteral("Alpha")}, {QStringLiteral("Bravo")}, {QStringLiteral("Charlie")}};

struct FileReading : ::testing::Test {
    ReadingFilesAsPagesNeedThem throughTheFile;
    QTemporaryDir folder;
    QString path = folder.filePath(QStringLiteral("three.pdf"));

    void SetUp() override { ASSERT_FALSE(writeFile(path, TestDocuments::textPDF(threePages)).isEmpty()); }
};

} // namespace

TEST_F(FileReading, AnOpenDocumentKeepsReadingItsFileAfterASaveReplacesIt)
{
    const std::shared_ptr<PDFDocument> document = PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->pageAtIndex(0).string().contains(QStringLiteral("Alpha")));

    // Another save puts a one-page file in its place, written beside it and renamed over it.
    ASSERT_NO_THROW(TestDocuments::textDocument({{QStringLiteral("Zulu")}})->write(path));

    // Pages not read yet come from the file as it was opened.
    ASSERT_EQ(document->pageCount(), 3);
    EXPECT_TRUE(document->pageAtIndex(2).string().contains(QStringLiteral("Charlie")));
    EXPECT_FALSE(document->pageAtIndex(2).render(0.2).isNull());
    const std::shared_ptr<PDFDocument> reopened = PDFDocument::openFile(path);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->pageCount(), 1);
}

TEST_F(FileReading, WhatAnotherProgramDoesToTheFileChangesNothingTheDocumentShowsOrSaves)
{
    const QByteArray original = paddedPDF(4, 64 * 1024);
    for (const OutsideChangeCase& c : outsideChanges()) {
        writeFile(path, original);
        const std::shared_ptr<PDFDocument> document = PDFDocument::openFile(path);
        ASSERT_NE(document, nullptr) << c.name;
        EXPECT_TRUE(document->pageAtIndex(0).string().contains(QStringLiteral("Page 1"))) << c.name;
        document->pageAtIndex(0).setRotation(90);

        applyOutsideChange(c.change, path);

        // Pages not read yet come from the bytes the document was opened from.
        EXPECT_TRUE(document->sourceOverwrittenReason().isEmpty()) << c.name;
        ASSERT_EQ(document->pageCount(), 4) << c.name;
        EXPECT_EQ(document->pageAtIndex(2).string().trimmed(), QStringLiteral("Page 3")) << c.name;
        const std::shared_ptr<PDFDocument> pristine = PDFDocument::fromData(original);
        EXPECT_LT(compareImages(document->pageAtIndex(3).render(0.25), pristine->pageAtIndex(3).render(0.25)).mean, 0.5) << c.name;
        // And every write holds the document: the edit, and every page as it was.
        const QString copy = folder.filePath(QStringLiteral("copy.pdf"));
        for (PDFSaveMethod method : {PDFSaveMethod::fullRewrite, PDFSaveMethod::incrementalUpdate}) {
            ASSERT_NO_THROW(document->saveToFile(copy, method)) << c.name;
            const std::shared_ptr<PDFDocument> saved = PDFDocument::openFile(copy);
            ASSERT_NE(saved, nullptr) << c.name;
            ASSERT_EQ(saved->pageCount(), 4) << c.name;
            EXPECT_EQ(saved->pageAtIndex(0).rotation(), 90) << c.name;
            for (int index = 0; index < 4; ++index)
                EXPECT_EQ(saved->pageAtIndex(index).string().trimmed(), QStringLiteral("Page %1").arg(index + 1)) << c.name;
        }
    }
}

TEST_F(FileReading, WhenNoCopyOfAChangedFileCouldBeKeptNothingIsWrittenFromIt)
{
    const QByteArray original = readFile(path);
    const NoRoomForCopies noRoom;
    const std::shared_ptr<PDFDocument> document = PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    document->pageAtIndex(0).setRotation(90);
    writeFile(path, TestDocuments::textPDF({{QStringLiteral("Zulu")}, {QStringLiteral("Yankee")}}));

    const QString reason = document->sourceOverwrittenReason();
    if (reason.isEmpty())
        GTEST_SKIP() << "the file system clones files in their own folder: the bytes were kept";
    EXPECT_THAT(reason.toStdString(), ::testing::HasSubstr("there was no room for a copy"));
    EXPECT_THAT(reason.toStdString(), ::testing::HasSubstr("it cannot be saved"));
    // Pages not read yet show nothing of what is in the file now, and drawing them does no harm.
    EXPECT_FALSE(document->pageAtIndex(2).string().contains(QStringLiteral("Yankee")));
    document->pageAtIndex(2).render(0.5);
    // No write gives bytes mixed from two files.
    const QString copy = folder.filePath(QStringLiteral("copy.pdf"));
    for (PDFSaveMethod method : {PDFSaveMethod::fullRewrite, PDFSaveMethod::incrementalUpdate}) {
        try {
            document->saveToFile(copy, method);
            ADD_FAILURE() << "saved";
        } catch (const TrelkError& error) {
            EXPECT_EQ(error.errorDescription(), reason);
        }
    }
    EXPECT_THROW(document->write(copy), PDFError);
    EXPECT_FALSE(QFile::exists(copy));
    EXPECT_THROW(document->dataRepresentation(), PDFError);
    EXPECT_NE(readFile(path), original);
}

TEST_F(FileReading, SavingOverItsOwnFileWritesTheEditAndKeepsTheDocumentWorking)
{
    const std::shared_ptr<PDFDocument> document = PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    document->removePageAtIndex(1);
    ASSERT_NO_THROW(document->write(path));

    // The document still reads the file it opened (now unlinked) and saves again.
    document->pageAtIndex(0).setRotation(90);
    ASSERT_NO_THROW(document->write(path));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    const std::shared_ptr<PDFDocument> reopened = PDFDocument::openFile(path);
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(reopened->pageCount(), 2);
    EXPECT_EQ(reopened->pageAtIndex(0).rotation(), 90);
    EXPECT_TRUE(reopened->pageAtIndex(1).string().contains(QStringLiteral("Charlie")));
}

TEST_F(FileReading, ASnapshotOfTheUnchangedFileSharesTheOpenFileWithOtherThreads)
{
    const std::shared_ptr<PDFDocument> document = PDFDocument::openFile(path);
    ASSERT_NE(document, nullptr);
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    EXPECT_TRUE(snapshot.isUnchangedFile());
    EXPECT_FALSE(snapshot.isEmpty());
    EXPECT_TRUE(snapshot.data().isEmpty()) << "the file is not read into memory";
    ASSERT_TRUE(QFile::remove(path));

    QString text;
    std::thread worker([&] {
        try {
            if (const std::shared_ptr<PDFDocument> copy = snapshot.openOrThrow(); copy->pageCount() == 3)
                text = copy->pageAtIndex(1).string();
        } catch (const TrelkError& error) {
            text = error.errorDescription();
        }
    });
    worker.join();
    EXPECT_TRUE(text.contains(QStringLiteral("Bravo")));
}

TEST_F(FileReading, AFileOpenedOnAWorkerIsADocumentOfTheThreadThatAsked)
{
    PDFBackgroundOpening opening(path);
    std::thread worker([&] { opening.run(); });
    worker.join();
    EXPECT_GT(opening.progress(), 0);
    const std::shared_ptr<PDFDocument> document = opening.takeDocument();
    ASSERT_NE(document, nullptr) << opening.failure().toStdString();
    EXPECT_TRUE(opening.failure().isEmpty());

    // Edited, rendered and saved on this thread, as any document opened here.
    ASSERT_EQ(document->pageCount(), 3);
    document->insertBlankPage(3, QSizeF(200, 200));
    EXPECT_FALSE(document->pageAtIndex(1).render(0.2).isNull());
    const std::shared_ptr<PDFDocument> saved = PDFDocument::fromData(document->dataRepresentation());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->pageCount(), 4);
}

TEST_F(FileReading, AFileThatCannotBeOpenedOnAWorkerSaysWhy)
{
    writeFile(folder.filePath(QStringLiteral("notes.pdf")), "These are notes, not a PDF.\n");
    writeFile(folder.filePath(QStringLiteral("empty.pdf")), QByteArray());
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"missing.pdf", "The file does not exist."},
        {"empty.pdf", "The file is empty."},
        {"notes.pdf", "It is not a PDF file."},
    };
    for (const auto& c : cases) {
        PDFBackgroundOpening opening(folder.filePath(QString::fromLatin1(c.name)));
        std::thread worker([&] { opening.run(); });
        worker.join();
        EXPECT_EQ(opening.takeDocument(), nullptr) << c.name;
        EXPECT_EQ(opening.failure(), QString::fromLatin1(c.reason)) << c.name;
    }
}

TEST_F(FileReading, AReadingCancelledBeforeOrWhileItRunsGivesNoDocument)
{
    PDFBackgroundOpening before(path);
    before.cancel();
    before.run();
    EXPECT_EQ(before.takeDocument(), nullptr);
    EXPECT_FALSE(before.failure().isEmpty());

    // A gigabyte with a header and nothing else (sparse: no disk space) keeps the engine reading
    // for seconds, looking for objects; the cancel ends it at its next read.
    QFile huge(folder.filePath(QStringLiteral("huge.pdf")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("%PDF-1.7\n");
    ASSERT_TRUE(huge.resize(qint64(1) << 30));
    huge.close();
    PDFBackgroundOpening during(huge.fileName());
    std::thread worker([&] { during.run(); });
    while (during.progress() == 0)
        std::this_thread::yield();
    during.cancel();
    worker.join();
    EXPECT_LT(during.progress(), 1.0);
    EXPECT_EQ(during.takeDocument(), nullptr);
    EXPECT_EQ(during.failure(), QStringLiteral("Reading the file was stopped."));
}
