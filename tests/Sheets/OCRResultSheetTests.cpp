/*
 * Tests the OCR result sheet and the free helpers it uses to count words and characters, format
 * the counts line and propose an export file name. Each widget test builds a ScriptedWorkspace,
 * puts OCR text into it by a call or by running recognition, and then constructs an OCRResultSheet
 * over that workspace. The tests then check that the editor, counts label, copy button and error
 * label follow the workspace's text. The scripted file panel pops queued paths from saveAnswers
 * and records each dialog it was asked for in requests, so tests must queue an answer before
 * triggering an export.
 */
#include "Sheets/OCRResultSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// One row of the counting table: the name labels the instantiated test and is all PrintTo shows,
// while words and characters are the expected TextCounts for text.
struct CountCase {
    const char* name;
    QString text;
    int words;
    int characters;
};

// Found by gtest through argument-dependent lookup in this namespace, so failure output names the
// case instead of dumping the QString bytes.
void PrintTo(const CountCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextCountsTable : public ::testing::TestWithParam<CountCase> {};

// A file that cannot be opened reads as an empty array, so comparisons against non-empty expected
// bytes fail instead of erroring.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST_P(TextCountsTable, CountsWordsAndGraphemeClusters)
{
    const CountCase c = GetParam();
    EXPECT_EQ(countWordsAndCharacters(c.text), (TextCounts{c.words, c.characters}));
}

INSTANTIATE_TEST_SUITE_P(
    OCRResultSheet, TextCountsTable,
    ::testing::Values(
        CountCase{"Empty", QString(), 0, 0},
        CountCase{"OneLetter", QStringLiteral("a"), 1, 1},
        CountCase{"TwoBlanksAndLineFeed", QStringLiteral("Hello  world\n"), 2, 13},
        CountCase{"OnlyBlanksAndBreaks", QStringLiteral("  \n\t \r\n \u2028"), 0, 8},
        CountCase{"CarriageReturnLineFeedIsOneCharacter", QStringLiteral("a\r\nb"), 2, 3},
        CountCase{"PunctuationBelongsToItsWord", QStringLiteral("Done. - ok"), 3, 10},
        CountCase{"NoBreakSpaceSeparates", QStringLiteral("a\u00A0b"), 2, 3},
        CountCase{"EmojiWithSkinToneModifier", QStringLiteral("\U0001F44D\U0001F3FD ok"), 2, 4},
        CountCase{"FamilyEmojiJoinedByZeroWidthJoiners",
                  QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"), 1, 1},
        CountCase{"FlagIsOneCharacter", QStringLiteral("\U0001F1EB\U0001F1F7!"), 1, 2},
        CountCase{"CombiningAccents", QStringLiteral("e\u0301te\u0301 cafe\u0301"), 2, 8},
        CountCase{"SeveralLines", QStringLiteral("one two\nthree\n\n  four\n"), 4, 22}),
    [](const auto& info) { return std::string(info.param.name); });

// The separator is a middle dot, and neither count is made singular, so a count of 1 still reads
// "words".
TEST(OCRResultSheet, CountsLineIsAlwaysPlural)
{
    EXPECT_EQ(countsLine({1, 1}), QStringLiteral("1 words \u00B7 1 characters"));
    EXPECT_EQ(countsLine({0, 0}), QStringLiteral("0 words \u00B7 0 characters"));
}

// Only the text after the last dot is replaced, a name without a dot just gets the suffix, and an
// empty display name falls back to "Document".
TEST(OCRResultSheet, ProposedFileNameDropsOnlyTheLastExtension)
{
    const std::vector<std::pair<QString, QString>> cases{
        {QStringLiteral("Report.pdf"), QStringLiteral("Report-OCR.txt")},
        {QStringLiteral("Scan.final.pdf"), QStringLiteral("Scan.final-OCR.txt")},
        {QStringLiteral("Notes"), QStringLiteral("Notes-OCR.txt")},
        {QString(), QStringLiteral("Document-OCR.txt")},
    };
    for (const auto& [displayName, proposed] : cases)
        EXPECT_EQ(proposedOCRTextFileName(displayName), proposed) << displayName.toStdString();
}

TEST(OCRResultSheet, ShowsProgressWhileRecognisingThenTheText)
{
    ScriptedWorkspace w;
    w->openFiles({writeFile(w.path(QStringLiteral("Scan.pdf")),
                            TestDocuments::textPDF({{QStringLiteral("Quarterly figures")}}))});
    // Waiting here lets the opened file finish loading before the sheet is made, so recognition
    // runs on a loaded document.
    w->waitForBackgroundWork();
    OCRResultSheet sheet(*w.workspace);
    sheet.show();

    // Recognition is only started here, so the progress state can be checked before the second
    // wait lets it finish.
    w->runVisionOCR(false);
    EXPECT_TRUE(sheet.isShowingProgress());
    EXPECT_EQ(sheet.progressLabel()->text(), QStringLiteral("Recognizing page 1..."));
    EXPECT_FALSE(sheet.copyButton()->isVisible());
    EXPECT_FALSE(sheet.editor()->isVisible());

    w->waitForBackgroundWork();
    EXPECT_FALSE(sheet.isShowingProgress());
    EXPECT_TRUE(sheet.editor()->isVisible());
    EXPECT_TRUE(sheet.editor()->toPlainText().contains(QStringLiteral("Quarterly")));
    // The expected counts come from the helpers applied to the recognised text, because that text
    // is whatever the OCR engine produced and cannot be written down in advance.
    EXPECT_EQ(sheet.countsLabel()->text(), countsLine(countWordsAndCharacters(w->ocrResultText())));
}

// Text flows both ways. An edit in the editor lands in the workspace, a workspace change reaches
// the editor, and the counts are recomputed each time: "first draft" is 2 words and 11 characters,
// "edited text here" is 3 and 16.
TEST(OCRResultSheet, EditsGoIntoTheWorkspaceAndTheCountsFollow)
{
    ScriptedWorkspace w;
    w->setOCRResultText(QStringLiteral("first draft"));
    OCRResultSheet sheet(*w.workspace);
    EXPECT_EQ(sheet.editor()->toPlainText(), QStringLiteral("first draft"));
    EXPECT_EQ(sheet.countsLabel()->text(), QStringLiteral("2 words \u00B7 11 characters"));

    sheet.editor()->setPlainText(QStringLiteral("edited text here"));
    EXPECT_EQ(w->ocrResultText(), QStringLiteral("edited text here"));
    EXPECT_EQ(sheet.countsLabel()->text(), QStringLiteral("3 words \u00B7 16 characters"));

    w->setOCRResultText(QStringLiteral("x"));
    EXPECT_EQ(sheet.editor()->toPlainText(), QStringLiteral("x"));
    EXPECT_EQ(sheet.countsLabel()->text(), QStringLiteral("1 words \u00B7 1 characters"));
}

TEST(OCRResultSheet, CopyPutsTheTextOnTheClipboardAndConfirmsForAWhile)
{
    ScriptedWorkspace w;
    w->setOCRResultText(QStringLiteral("Invoice 42 \u2014 na\u00EFve"));
    OCRResultSheet sheet(*w.workspace);
    sheet.show();
    EXPECT_EQ(sheet.copyButton()->text(), QStringLiteral("Copy to Clipboard"));

    QTest::mouseClick(sheet.copyButton(), Qt::LeftButton);
    EXPECT_EQ(QApplication::clipboard()->text(), w->ocrResultText());
    EXPECT_EQ(sheet.copyButton()->text(), QStringLiteral("Copied!"));
    // Polls for up to 120000 ms until the confirmation reverts, so the later "Copied!" can only
    // come from the second copy.
    QTRY_COMPARE_WITH_TIMEOUT(sheet.copyButton()->text(), QStringLiteral("Copy to Clipboard"), 120000);

    // An empty text is copied too.
    w->setOCRResultText(QString());
    // Called directly rather than by click; with empty text the clipboard still gets set and the
    // confirmation still shows.
    sheet.copyToClipboard();
    EXPECT_EQ(QApplication::clipboard()->text(), QString());
    EXPECT_EQ(sheet.copyButton()->text(), QStringLiteral("Copied!"));
}

TEST(OCRResultSheet, ExportWritesUtf8TextUnderTheProposedName)
{
    ScriptedWorkspace w;
    w->activeSession()->setDisplayName(QStringLiteral("Scan.final.pdf"));
    const QString text = QStringLiteral("Line one \u00E9\u00E8\nLigne deux \U0001F44D\n");
    w->setOCRResultText(text);
    OCRResultSheet sheet(*w.workspace);
    sheet.show();

    const QString target = w.path(QStringLiteral("out.txt"));
    // The answer must be queued before the click, because the panel is asked synchronously during
    // the export.
    w.panels->saveAnswers.push_back(target);
    QTest::mouseClick(sheet.exportButton(), Qt::LeftButton);

    ASSERT_EQ(w.panels->requests.size(), 1u);
    const FilePanelRequest& request = w.panels->requests.front();
    EXPECT_EQ(request.kind, FilePanelRequest::Kind::exportOCRText);
    EXPECT_EQ(request.title, QStringLiteral("Export OCR Text"));
    EXPECT_EQ(request.proposedName, QStringLiteral("Scan.final-OCR.txt"));
    EXPECT_EQ(request.defaultSuffix, QStringLiteral("txt"));
    // The bytes must match UTF-8 exactly, including the accented letters, the emoji and the
    // trailing line feed.
    EXPECT_EQ(fileBytes(target), text.toUtf8());
    EXPECT_EQ(w->activeSession()->statusMessage(), QStringLiteral("Exported OCR text to out.txt"));
    EXPECT_TRUE(sheet.errorLabel()->text().isEmpty());

    // A cancelled panel writes nothing and says nothing.
    w->activeSession()->setStatusMessage(std::nullopt);
    // No answer is queued this time, so the panel is cancelled; a second request is still recorded
    // but the status stays unset.
    sheet.exportText();
    EXPECT_EQ(w.panels->requests.size(), 2u);
    EXPECT_EQ(w->activeSession()->statusMessage(), std::nullopt);
}

TEST(OCRResultSheet, FailedExportSaysSoAndKeepsTheExistingFile)
{
    ScriptedWorkspace w;
    w->setOCRResultText(QStringLiteral("new text"));
    OCRResultSheet sheet(*w.workspace);
    sheet.show();

    const QString folder = w.path(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString target = folder + QStringLiteral("/old.txt");
    writeFile(target, "old text");
    {
        // The guard is scoped to this block so only the failing export runs against the unwritable
        // folder. If the platform still allows writes, the test is skipped rather than failed.
        TestDocuments::UnwritableFolder unwritable(folder);
        if (!unwritable.isUnwritable())
            GTEST_SKIP() << "this system lets the folder be written";
        w.panels->saveAnswers.push_back(target);
        sheet.exportText();
    }
    // The failed write leaves the earlier contents in place, and the error names the target file
    // while no status message is set.
    EXPECT_EQ(fileBytes(target), QByteArray("old text"));
    EXPECT_TRUE(sheet.errorLabel()->isVisible());
    EXPECT_TRUE(sheet.errorLabel()->text().contains(QStringLiteral("old.txt"))) << sheet.errorLabel()->text().toStdString();
    EXPECT_EQ(w->activeSession()->statusMessage(), std::nullopt);

    // The next export that works clears the message.
    w.panels->saveAnswers.push_back(w.path(QStringLiteral("fine.txt")));
    // A successful export into a writable path hides the error label again.
    sheet.exportText();
    EXPECT_FALSE(sheet.errorLabel()->isVisible());
    EXPECT_EQ(fileBytes(w.path(QStringLiteral("fine.txt"))), QByteArray("new text"));
}

// "Copied!" shows a check mark: a thin stroke, not a filled square (the theme's other icon of the
// same name is a badge).
TEST(OCRResultSheet, CopiedShowsACheckMark)
{
    ScriptedWorkspace w;
    w->setOCRResultText(QStringLiteral("Invoice 42"));
    OCRResultSheet sheet(*w.workspace);
    sheet.show();
    sheet.copyToClipboard();
    ASSERT_EQ(sheet.copyButton()->text(), QStringLiteral("Copied!"));
    // The icon is rendered at 14 by 14 and converted to ARGB32 so that qAlpha reads a real alpha
    // channel from each pixel.
    const QImage icon = sheet.copyButton()->icon().pixmap(QSize(14, 14)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(icon.isNull());
    int inked = 0;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x)
            inked += qAlpha(icon.pixel(x, y)) > 128 ? 1 : 0;
    }
    EXPECT_GT(inked, 0);
    // A pixel counts as inked above alpha 128. With 196 pixels the limit is 196 / 3 = 65 in
    // integer division, so a filled badge would fail the check.
    EXPECT_LT(inked, icon.width() * icon.height() / 3) << "a check mark covers a small part of its square";
}
