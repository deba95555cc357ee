// Damaged and unusual files through the whole window: every view, the sidebar, the sheets, the page
// commands and saving. Nothing may crash or hang, a file that does not open says so, and what is
// saved is a sound PDF with the pages the window shows.

#include "Support/DamagedPDFCorpus.h"
#include "Support/OddPDFCorpus.h"
#include "Support/TestPDFs.h"
#include "Window/WindowExercise.h"

#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QProcess>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// qpdf's report, both channels.
QString qpdfCheck(const QString& path, int* exitCode)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    process.waitForFinished(120000);
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return QString::fromUtf8(process.readAll());
}

// A file the window wrote: qpdf finds it sound (warnings allowed) or, from damaged input, finds no
// fault other than page content the input already could not decode; Poppler and the engine read
// the pages the window showed.
void expectSoundPDF(const QString& path, int pageCount, bool fromDamagedInput)
{
    int exitCode = -1;
    const QString check = qpdfCheck(path, &exitCode);
    if (fromDamagedInput && exitCode == 2) {
        for (const QString& line : check.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("ERROR:"))) {
                EXPECT_TRUE(line.endsWith(QLatin1String("errors while decoding content stream"))) << check.toStdString();
            }
        }
    } else {
        EXPECT_TRUE(exitCode == 0 || exitCode == 3) << check.toStdString();
    }
    auto reopened = PDFDocument::openFile(path);
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(reopened->pageCount(), pageCount);
    // Poppler refuses a document without pages.
    if (pageCount == 0)
        return;
    const QString info = runTool(QStringLiteral("pdfinfo"), {path}, &exitCode);
    EXPECT_EQ(exitCode, 0) << info.toStdString();
    EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral("Pages: +%1\\n").arg(pageCount)))) << info.toStdString();
}

void exerciseFile(const std::string& name, const QByteArray& bytes, bool mustOpen, bool damaged)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QString::fromStdString(name) + QStringLiteral(".pdf")), bytes);
    WindowFixture fixture;
    fixture.show();
    const WindowExerciseResult result = exerciseInWindow(fixture, path, folder.path());
    if (!result.opened) {
        EXPECT_FALSE(mustOpen);
        // The sentence, then why.
        EXPECT_EQ(result.alert, QStringLiteral("Could not open PDF file: ") + QString::fromStdString(name) + QStringLiteral(".pdf"));
        EXPECT_FALSE(result.alertInformativeText.isEmpty());
        return;
    }
    EXPECT_EQ(result.viewPageCount, result.pageCount);
    if (result.stripPageCount >= 0) {
        EXPECT_EQ(result.stripPageCount, result.pageCount);
    }
    EXPECT_EQ(result.pageText, result.expectedPageText);
    if (!result.savedPath.isEmpty())
        expectSoundPDF(result.savedPath, result.pageCount, damaged);
    if (!result.flattenedPath.isEmpty())
        expectSoundPDF(result.flattenedPath, result.pageCount, damaged);
}

class DamagedFileInWindow : public ::testing::TestWithParam<DamagedPDF> {};
class OddFileInWindow : public ::testing::TestWithParam<OddPDF> {};

} // namespace

TEST_P(DamagedFileInWindow, GoesThroughEveryViewAndSaves)
{
    const DamagedPDF& file = GetParam();
    // A damaged file in which no page could be found is refused: there is nothing to show or save.
    std::shared_ptr<PDFDocument> document;
    try {
        document = PDFDocument::fromData(file.bytes);
    } catch (const PDFError&) {
        // Not a document at all: the window says why (checked below).
    }
    const bool nothingRecovered = document && document->wasRepaired() && !document->isLocked() && document->pageCount() == 0;
    exerciseFile(file.name, file.bytes,
                 (file.outcome == DamagedOutcome::opens || file.outcome == DamagedOutcome::opensLocked) && !nothingRecovered, true);
}

TEST_P(OddFileInWindow, GoesThroughEveryViewAndSaves)
{
    const OddPDF& file = GetParam();
    exerciseFile(file.name, file.bytes, true, false);
}

INSTANTIATE_TEST_SUITE_P(Corpus, DamagedFileInWindow, ::testing::ValuesIn(damagedPDFCorpus()),
                         [](const auto& info) { return info.param.name; });
INSTANTIATE_TEST_SUITE_P(Corpus, OddFileInWindow, ::testing::ValuesIn(oddPDFCorpus()),
                         [](const auto& info) { return info.param.name; });
