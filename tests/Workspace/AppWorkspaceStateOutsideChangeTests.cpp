// Whatever another program does to an open file (touches it, appends to it, cuts it, rewrites it in
// place with its old time, deletes it, renames another file over it), the tab shows the pages it
// opened, and the user's edits are saved by Save, Save As and Extract with every page as it was. Save
// asks first only when the file's bytes changed (or the file is gone); after Save As the new file is
// the document's file. Files on both sides of the size up to which files are read whole.

#include "Workspace/AppWorkspaceState.h"

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFDocument.h"
#include "Support/OutsideChanges.h"
#include "Support/PageImages.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sstream>

using namespace trelk;
using namespace trelk::test;

namespace {

constexpr int pageCount = 4;

enum class SavePath { save, saveAs, extract };
enum class FileSize { readWhole, readAsPagesNeedIt };

struct OutsideChangeSaveCase {
    OutsideChangeCase change;
    SavePath path;
    FileSize size;
};

void PrintTo(const OutsideChangeSaveCase& c, std::ostream* out)
{
    static const char* const paths[] = {"Save", "SaveAs", "Extract"};
    *out << c.change.name << "Then" << paths[static_cast<int>(c.path)]
         << (c.size == FileSize::readWhole ? "SmallFile" : "LargeFile");
}

std::vector<OutsideChangeSaveCase> outsideChangeSaveCases()
{
    std::vector<OutsideChangeSaveCase> cases;
    for (FileSize size : {FileSize::readAsPagesNeedIt, FileSize::readWhole}) {
        for (SavePath path : {SavePath::save, SavePath::saveAs, SavePath::extract}) {
            for (const OutsideChangeCase& change : outsideChanges())
                cases.push_back({change, path, size});
        }
    }
    return cases;
}

// A file of four pages, over the line up to which files are read whole, or under it.
QByteArray fourPages(FileSize size)
{
    const qint64 line = PDFDocument::wholeFileReadLimit();
    return paddedPDF(pageCount, size == FileSize::readWhole ? line / 2 : line + (1 << 20));
}

const QRectF noteBounds(300, 600, 80, 40);

// The user's edits: the first page turned, a square on the second.
void edit(TrelkDocumentSession& session)
{
    session.setSelectedPageIndices({0});
    session.rotateCurrentOrSelectedPages(90);
    PDFPage page = session.document()->pageAtIndex(1);
    PDFAnnotation square(noteBounds, PDFAnnotationSubtype::square);
    page.addAnnotation(square);
    session.pushUndo(TrelkUndoRecord::addedAnnotations({{page, square}}));
}

// Every page of the file at `written` looks as the original's with the edits, as the engine draws it.
void expectEveryPageAsEdited(const QString& written, const QByteArray& original)
{
    const std::shared_ptr<PDFDocument> saved = PDFDocument::openFile(written);
    ASSERT_NE(saved, nullptr);
    const std::shared_ptr<PDFDocument> expected = PDFDocument::fromData(original);
    expected->pageAtIndex(0).setRotation(90);
    PDFAnnotation square(noteBounds, PDFAnnotationSubtype::square);
    expected->pageAtIndex(1).addAnnotation(square);
    ASSERT_EQ(saved->pageCount(), pageCount);
    for (int index = 0; index < pageCount; ++index) {
        EXPECT_EQ(saved->pageAtIndex(index).string().trimmed(), QStringLiteral("Page %1").arg(index + 1)) << index;
        const ImageDifference difference = compareImages(saved->pageAtIndex(index).render(0.25), expected->pageAtIndex(index).render(0.25));
        EXPECT_LT(difference.mean, 0.5) << index;
        EXPECT_EQ(difference.strongShare, 0) << index;
    }
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(written));
}

class EditsOfAFileAnotherProgramChanged : public ::testing::TestWithParam<OutsideChangeSaveCase> {};

} // namespace

TEST_P(EditsOfAFileAnotherProgramChanged, AreSavedWithEveryPageAsItWas)
{
    const OutsideChangeSaveCase& c = GetParam();
    ScriptedWorkspace w;
    const QByteArray original = fourPages(c.size);
    const QString path = writeFile(w.path(QStringLiteral("file.pdf")), original);
    w->openFiles({path});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    ASSERT_EQ(session->pageCount(), pageCount);
    edit(*session);

    applyOutsideChange(c.change.change, path);

    // The tab shows the pages it opened, also those not seen yet.
    EXPECT_TRUE(session->fileOverwrittenReason().isEmpty());
    EXPECT_EQ(session->document()->pageAtIndex(2).string().trimmed(), QStringLiteral("Page 3"));
    EXPECT_FALSE(session->document()->pageAtIndex(3).render(0.25).isNull());

    QString written;
    w.saveQuestion->answers = {SaveQuestionAnswer::proceed};
    switch (c.path) {
    case SavePath::save: {
        written = path;
        ASSERT_TRUE(w->saveActiveDocumentInPlace());
        const QStringList questions = w.saveQuestion->askedTexts();
        switch (c.change.change) {
        case OutsideChange::touch:
            EXPECT_TRUE(questions.isEmpty()) << questions.join(QLatin1Char('\n')).toStdString();
            break;
        case OutsideChange::remove:
            EXPECT_EQ(questions, QStringList{QStringLiteral("file.pdf has been deleted or moved by another program since it was opened or last saved.")});
            break;
        default:
            EXPECT_EQ(questions, QStringList{QStringLiteral("file.pdf has been changed by another program since it was opened or last saved.")});
        }
        break;
    }
    case SavePath::saveAs:
        written = w.path(QStringLiteral("copy.pdf"));
        w.panels->saveAnswers = {written};
        ASSERT_TRUE(w->presentSaveAsPanel());
        EXPECT_TRUE(w.saveQuestion->asked.empty());
        EXPECT_EQ(session->filePath(), written);
        break;
    case SavePath::extract:
        written = w.path(QStringLiteral("extracted.pdf"));
        session->setSelectedPageIndices({0, 1, 2, 3});
        w->extractSelectedPagesToNewTab();
        w->waitForBackgroundWork();
        ASSERT_NE(w->activeSession(), session);
        w.panels->saveAnswers = {written};
        ASSERT_TRUE(w->saveActiveDocumentInPlace());
        break;
    }
    EXPECT_FALSE(w->alertMessage().has_value()) << w->alertMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(w->activeSession()->isDirty());
    expectEveryPageAsEdited(written, original);
}

INSTANTIATE_TEST_SUITE_P(AppWorkspaceState, EditsOfAFileAnotherProgramChanged, ::testing::ValuesIn(outsideChangeSaveCases()),
                         [](const auto& info) {
                             std::ostringstream name;
                             PrintTo(info.param, &name);
                             return name.str();
                         });

TEST(AppWorkspaceState, AfterSaveAsTheNewFileIsTheDocumentsFile)
{
    ScriptedWorkspace w;
    const QByteArray original = fourPages(FileSize::readAsPagesNeedIt);
    const QString path = writeFile(w.path(QStringLiteral("file.pdf")), original);
    w->openFiles({path});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    edit(*session);
    const QString copy = w.path(QStringLiteral("copy.pdf"));
    w.panels->saveAnswers = {copy};
    ASSERT_TRUE(w->presentSaveAsPanel());

    // What happens to the original is no concern of the document's any more.
    applyOutsideChange(OutsideChange::touch, path);
    applyOutsideChange(OutsideChange::append, path);
    session->rotateCurrentOrSelectedPages(90);
    ASSERT_TRUE(w->saveActiveDocumentInPlace());
    EXPECT_TRUE(w.saveQuestion->asked.empty());
    EXPECT_EQ(TestDocuments::pageRotations(copy), (std::vector<int>{180, 0, 0, 0}));

    // The new file touched: its bytes are the document's still.
    applyOutsideChange(OutsideChange::touch, copy);
    session->rotateCurrentOrSelectedPages(90);
    ASSERT_TRUE(w->saveActiveDocumentInPlace());
    EXPECT_TRUE(w.saveQuestion->asked.empty());

    // The new file rewritten in place, its time set back: asked.
    const QByteArray saved = readFile(copy);
    QByteArray theirs = saved;
    theirs.replace(theirs.lastIndexOf("%%EOF"), 5, "%%EOX");
    {
        const QDateTime time = QFileInfo(copy).lastModified();
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.write(theirs);
        file.setFileTime(time, QFileDevice::FileModificationTime);
    }
    session->rotateCurrentOrSelectedPages(90);
    w.saveQuestion->answers = {SaveQuestionAnswer::cancel};
    EXPECT_FALSE(w->saveActiveDocumentInPlace());
    EXPECT_EQ(w.saveQuestion->askedTexts(), QStringList{QStringLiteral("copy.pdf has been changed by another program since it was opened or last saved.")});
    EXPECT_EQ(readFile(copy), theirs);
}

TEST(AppWorkspaceState, AnUnchangedDocumentWhoseFileWasDeletedIsWrittenAgainOnlyWithTheUsersWord)
{
    ScriptedWorkspace w;
    const QByteArray original = fourPages(FileSize::readAsPagesNeedIt);
    const QString path = writeFile(w.path(QStringLiteral("file.pdf")), original);
    w->openFiles({path});
    w->waitForBackgroundWork();
    applyOutsideChange(OutsideChange::remove, path);

    w.saveQuestion->answers = {SaveQuestionAnswer::cancel, SaveQuestionAnswer::proceed};
    EXPECT_FALSE(w->saveActiveDocumentInPlace());
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(w->saveActiveDocumentInPlace());
    EXPECT_EQ(w.saveQuestion->askedTexts(),
              QStringList(2, QStringLiteral("file.pdf has been deleted or moved by another program since it was opened or last saved.")));
    const std::shared_ptr<PDFDocument> saved = PDFDocument::openFile(path);
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->pageCount(), pageCount);
}
