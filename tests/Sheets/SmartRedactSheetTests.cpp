#include "Sheets/SmartRedactSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFRedactionEngine.h"
#include "Engine/VisionOCREngine.h"
#include "Support/GeometryExpectations.h"
#include "Support/ImagePDFs.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <future>

using namespace trelk;
using namespace trelk::test;

namespace {

constexpr int scanTimeoutMilliseconds = 120000;

// The active tab of a fresh workspace, opened from the document's bytes.
TrelkDocumentSession* openDocument(ScriptedWorkspace& w, const PDFDocument& document, const QString& name = QStringLiteral("Fixture.pdf"))
{
    w->openFiles({writeFile(w.path(name), document.dataRepresentation())});
    w->waitForBackgroundWork();
    return w->activeSession();
}

// Page 1 has a text layer with an e-mail address and a phone number; page 2 is a scan (an image
// without text) of a social security number and a dollar amount; page 3 holds nothing sensitive.
std::shared_ptr<PDFDocument> mixedFixture()
{
    auto document = TestDocuments::textDocument({{QStringLiteral("Contact jordan.avery@example.com today"),
                                                  QStringLiteral("Call (512) 555-0194 after noon")},
                                                 {QStringLiteral("Closing notes stay searchable")}});
    document->insertImagePage(1, makeTextImage({QStringLiteral("SSN 123-45-6789"), QStringLiteral("Balance $4,250.00")}),
                              QSizeF(612, 792));
    return document;
}

bool waitForScan(SmartRedactSheet& sheet)
{
    if (!sheet.isScanning())
        return true;
    QSignalSpy finished(&sheet, &SmartRedactSheet::scanFinished);
    return finished.wait(scanTimeoutMilliseconds);
}

QString digitsOnly(const QString& text)
{
    QString digits;
    for (QChar c : text)
        if (c.isDigit())
            digits += c;
    return digits;
}

// The image with every pixel of a solid black area (at least 9 pixels wide and high) made white;
// text strokes stay.
QImage withoutSolidBlack(const QImage& source)
{
    constexpr int side = 9;
    QImage image = source.convertToFormat(QImage::Format_Grayscale8);
    const int width = image.width();
    const int height = image.height();
    // Counts over any window at once, from sums of everything above and left of each point.
    const auto summed = [&](const auto& value) {
        std::vector<int> sums(size_t(width + 1) * size_t(height + 1), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                sums[size_t(y + 1) * size_t(width + 1) + size_t(x + 1)] = sums[size_t(y + 1) * size_t(width + 1) + size_t(x)]
                                                                         + sums[size_t(y) * size_t(width + 1) + size_t(x + 1)]
                                                                         - sums[size_t(y) * size_t(width + 1) + size_t(x)] + value(x, y);
        return sums;
    };
    const auto windowSum = [&](const std::vector<int>& sums, int left, int top, int right, int bottom) {
        left = std::max(left, 0), top = std::max(top, 0), right = std::min(right, width), bottom = std::min(bottom, height);
        const auto at = [&](int x, int y) { return sums[size_t(y) * size_t(width + 1) + size_t(x)]; };
        return at(right, bottom) - at(left, bottom) - at(right, top) + at(left, top);
    };
    const std::vector<int> black = summed([&](int x, int y) { return image.constScanLine(y)[x] < 16 ? 1 : 0; });
    // Windows, by their top left corner, that are black all over.
    const std::vector<int> solid = summed([&](int x, int y) {
        return x + side <= width && y + side <= height && windowSum(black, x, y, x + side, y + side) == side * side ? 1 : 0;
    });
    for (int y = 0; y < height; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < width; ++x) {
            if (windowSum(solid, x - side + 1, y - side + 1, x + 1, y + 1) > 0)
                row[x] = 255;
        }
    }
    return image;
}

} // namespace

TEST(SmartRedactSheet, StartsWithEveryOptionOnAndNothingScanned)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocument(w, *TestDocuments::numberedDocument(12));
    session->setCurrentPageIndex(2);
    SmartRedactSheet sheet(session, *w.workspace);

    EXPECT_EQ(sheet.size(), QSize(560, 430));
    EXPECT_EQ(sheet.options(), (SmartRedactOptions{true, true, true, true, true}));
    for (int index = 0; index < 4; ++index)
        EXPECT_TRUE(sheet.categoryToggle(index)->isChecked());
    EXPECT_EQ(sheet.allPagesCheckBox()->text(), QStringLiteral("Scan all 12 pages (uncheck for Page 3 only)"));
    EXPECT_EQ(sheet.middleSection(), QStringLiteral("none"));
    EXPECT_TRUE(sheet.oneClickButton()->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.markButton()->isVisibleTo(&sheet));

    // The label follows the session.
    session->setCurrentPageIndex(7);
    EXPECT_EQ(sheet.allPagesCheckBox()->text(), QStringLiteral("Scan all 12 pages (uncheck for Page 8 only)"));

    // The tiles and the check box are the options.
    QTest::mouseClick(sheet.categoryToggle(1), Qt::LeftButton);
    sheet.allPagesCheckBox()->setChecked(false);
    EXPECT_EQ(sheet.options(), (SmartRedactOptions{true, false, true, true, false}));

    ScriptedWorkspace single;
    SmartRedactSheet onePage(openDocument(single, *TestDocuments::numberedDocument(1)), *single.workspace);
    EXPECT_EQ(onePage.allPagesCheckBox()->text(), QStringLiteral("Scan all 1 page (uncheck for Page 1 only)"));
}

TEST(SmartRedactSheet, FindsMarksAndBurnsEveryKindOnTextAndScannedPages)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocument(w, *mixedFixture());
    SmartRedactSheet sheet(session, *w.workspace);
    sheet.show();

    QTest::mouseClick(sheet.previewButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.isScanning());
    EXPECT_EQ(sheet.middleSection(), QStringLiteral("scanning"));
    EXPECT_FALSE(sheet.previewButton()->isEnabled());
    EXPECT_FALSE(sheet.oneClickButton()->isEnabled());
    ASSERT_TRUE(waitForScan(sheet));

    EXPECT_EQ(sheet.middleSection(), QStringLiteral("result"));
    EXPECT_TRUE(sheet.errorLabel()->text().isEmpty()) << sheet.errorLabel()->text().toStdString();
    const QStringList rows = sheet.listedRows();
    const QString all = rows.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("Email|jordan.avery@example.com|Page 1"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Phone|(512) 555-0194|Page 1"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("SSN|123-45-6789|Page 2"))) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("Dollar Amount|$4,250.00|Page 2"))) << all.toStdString();
    const int found = int(rows.size());
    EXPECT_EQ(sheet.resultHeading()->text(), QStringLiteral("Found %1 sensitive items:").arg(found));
    EXPECT_EQ(sheet.markButton()->text(), QStringLiteral("Mark %1 Boxes for Redaction").arg(found));
    EXPECT_TRUE(sheet.markButton()->isVisible());
    EXPECT_FALSE(sheet.oneClickButton()->isVisible());

    QTest::mouseClick(sheet.markButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(session->pendingRedactionCount(), found);
    EXPECT_EQ(session->undoStack().size(), 1u);
    EXPECT_EQ(session->statusMessage(),
              QStringLiteral("Marked %1 sensitive regions \u2014 review & click Apply Redactions & Flatten").arg(found));

    w->applyPendingRedactionsAndFlatten();
    w->waitForBackgroundWork();
    EXPECT_EQ(session->pendingRedactionCount(), 0);
    const QString saved = w.path(QStringLiteral("Redacted.pdf"));
    ASSERT_TRUE(session->saveAs(saved));

    const QString extracted = TestDocuments::extractedText(saved);
    // Pages with marks are burnt in as images; the page without any keeps its text.
    EXPECT_TRUE(extracted.contains(QStringLiteral("Closing notes stay searchable"))) << extracted.toStdString();
    for (const QString& secret : {QStringLiteral("jordan.avery@example.com"), QStringLiteral("555-0194"),
                                  QStringLiteral("123-45-6789"), QStringLiteral("4,250")})
        EXPECT_FALSE(extracted.contains(secret)) << secret.toStdString();
    // The scanned page has no text to extract: what recognition reads of it now shows no number.
    const auto reopened = PDFDocument::openFile(saved);
    ASSERT_TRUE(reopened);
    const QString recognised = VisionOCREngine::recognizeText(VisionOCREngine::renderPageToImage(reopened->pageAtIndex(1), 216));
    EXPECT_FALSE(digitsOnly(recognised).contains(QStringLiteral("123456789"))) << recognised.toStdString();
    EXPECT_FALSE(digitsOnly(recognised).contains(QStringLiteral("425000"))) << recognised.toStdString();
}

// Secrets of every kind, each beside words that are not secret, on scans turned and skewed every way a
// sheet goes through a scanner, and on a text page shown turned a quarter.
TEST(SmartRedactSheet, OneClickFindsAndBurnsEverySecretWhicheverWayAPageIsTurned)
{
    const QStringList lines = {QStringLiteral("Contact email: jordan.hale@example.org"), QStringLiteral("Phone (512) 555-0194"),
                               QStringLiteral("SSN 123-45-6789"), QStringLiteral("Balance $48,750.00 due on March 3.")};
    const QStringList secrets = {QStringLiteral("jordan.hale@example.org"), QStringLiteral("(512) 555-0194"),
                                 QStringLiteral("123-45-6789"), QStringLiteral("$48,750.00")};
    const QStringList labels = {QStringLiteral("Contact"), QStringLiteral("email:"), QStringLiteral("Phone"),
                                QStringLiteral("SSN"), QStringLiteral("Balance"), QStringLiteral("due"), QStringLiteral("March")};
    struct ScanCase {
        const char* name;
        double turned; // the text in the image, clockwise
        int rotation;  // the page's own turn
    };
    const std::vector<ScanCase> cases = {
        {"upright", 0, 0},          {"image turned a quarter", 90, 0}, {"image upside down", 180, 0},
        {"image turned three quarters", 270, 0}, {"upright image on a page turned upside down", 0, 180},
        {"skewed 5 degrees", 5, 0}, {"skewed 15 degrees", 15, 0},      {"skewed 45 degrees", 45, 0},
    };
    const QSizeF scanSize(420, 420);
    // The text page (turned a quarter) and an unmarked closing page come after the scans.
    auto document = TestDocuments::textDocument({lines, {QStringLiteral("Closing notes stay searchable")}}, scanSize);
    document->pageAtIndex(0).setRotation(90);
    std::vector<TurnedTextScan> scans;
    for (const ScanCase& c : cases) {
        scans.emplace_back(lines, c.turned, scanSize);
        document->insertImagePage(int(scans.size()) - 1, scans.back().png(), scanSize).setRotation(c.rotation);
    }
    const int textPage = int(cases.size());

    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocument(w, *document);
    SmartRedactSheet sheet(session, *w.workspace);
    sheet.show();
    QTest::mouseClick(sheet.oneClickButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForScan(sheet));
    EXPECT_TRUE(sheet.errorLabel()->text().isEmpty()) << sheet.errorLabel()->text().toStdString();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);

    // Every secret lies under a mark; on pages turned by quarter turns no other word does, on skewed
    // ones the words that lead and end the lines stay clear.
    const auto marksOn = [&](int index) {
        std::vector<QRectF> bounds;
        for (const PDFAnnotation& mark : PDFRedactionEngine::pendingRedactionAnnotations(session->document()->pageAtIndex(index)))
            bounds.push_back(mark.bounds());
        return bounds;
    };
    for (size_t index = 0; index < cases.size(); ++index) {
        const ScanCase& c = cases[index];
        const std::vector<QRectF> marks = marksOn(int(index));
        for (const QString& secret : secrets) {
            const QPolygonF outline = scans[index].outlineOf(secret);
            EXPECT_TRUE(std::any_of(marks.begin(), marks.end(), [&](const QRectF& mark) { return bool(covers(mark, outline)); }))
                << c.name << ": " << secret.toStdString();
        }
        const bool skewed = std::fmod(c.turned, 90) != 0;
        for (const QString& label : labels) {
            if (skewed && label != QStringLiteral("Contact") && label != QStringLiteral("due"))
                continue;
            const QPointF centre = scans[index].outlineOf(label).boundingRect().center();
            EXPECT_TRUE(std::none_of(marks.begin(), marks.end(), [&](const QRectF& mark) { return mark.contains(centre); }))
                << c.name << ": " << label.toStdString();
        }
    }
    QStringList underMarks;
    for (const QRectF& mark : marksOn(textPage))
        underMarks << session->document()->pageAtIndex(textPage).selectionForRect(mark).string().trimmed();
    underMarks.sort();
    EXPECT_EQ(underMarks, (QStringList{QStringLiteral("$48,750.00"), QStringLiteral("(512) 555-0194"), QStringLiteral("123-45-6789"),
                                       QStringLiteral("jordan.hale@example.org")}));

    w->applyPendingRedactionsAndFlatten();
    w->waitForBackgroundWork();
    ASSERT_EQ(session->pendingRedactionCount(), 0);
    const QString saved = w.path(QStringLiteral("Redacted.pdf"));
    ASSERT_TRUE(session->saveAs(saved));

    const QString extracted = TestDocuments::extractedText(saved);
    EXPECT_TRUE(extracted.contains(QStringLiteral("Closing notes stay searchable"))) << extracted.toStdString();
    for (const QString& secret : secrets)
        EXPECT_FALSE(extracted.contains(secret)) << secret.toStdString();

    // What recognition reads on every page of the saved file, whichever way up. The solid boxes go
    // first: they hide nothing any more, and beside them the recogniser takes a line for a picture.
    const auto reopened = PDFDocument::openFile(saved);
    ASSERT_TRUE(reopened);
    ASSERT_EQ(reopened->pageCount(), textPage + 2);
    std::vector<std::future<QString>> readings;
    for (int index = 0; index <= textPage; ++index) {
        const QImage page = withoutSolidBlack(VisionOCREngine::renderPageToImage(reopened->pageAtIndex(index), 216));
        readings.push_back(std::async(std::launch::async, [page] { return VisionOCREngine::recognizeText(page); }));
    }
    for (int index = 0; index <= textPage; ++index) {
        const QString read = readings[size_t(index)].get();
        const std::string name = index < textPage ? cases[size_t(index)].name : "text page turned a quarter";
        // The recogniser reads the page: what it does not read is not there.
        EXPECT_TRUE(read.contains(QStringLiteral("Contact"))) << name << ": " << read.toStdString();
        for (const QString& secret : secrets) {
            const QString digits = digitsOnly(secret);
            EXPECT_FALSE(digits.isEmpty() ? read.contains(QStringLiteral("example"), Qt::CaseInsensitive) : digitsOnly(read).contains(digits))
                << name << ": " << secret.toStdString() << " in " << read.toStdString();
        }
        if (index == textPage) {
            // The words beside the secrets on the turned text page survive.
            EXPECT_TRUE(read.contains(QStringLiteral("Contact email:"))) << read.toStdString();
            EXPECT_TRUE(read.contains(QStringLiteral("due on March 3."))) << read.toStdString();
        }
    }
}

TEST(SmartRedactSheet, OneClickMarksAtOnceAndUndoRemovesTheMarksInOneStep)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocument(
        w, *TestDocuments::textDocument({{QStringLiteral("Mail ops@example.org now")}}));
    SmartRedactSheet sheet(session, *w.workspace);
    sheet.show();
    QTest::mouseClick(sheet.oneClickButton(), Qt::LeftButton);
    ASSERT_TRUE(waitForScan(sheet));

    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(session->pendingRedactionCount(), 1);
    EXPECT_EQ(session->statusMessage(),
              QStringLiteral("Marked 1 sensitive region \u2014 review & click Apply Redactions & Flatten"));
    session->undo();
    EXPECT_EQ(session->pendingRedactionCount(), 0);
}

TEST(SmartRedactSheet, NothingFoundKeepsTheSheetOpen)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocument(
        w, *TestDocuments::textDocument({{QStringLiteral("Mail ops@example.org now")}}));
    SmartRedactSheet sheet(session, *w.workspace);
    sheet.show();
    // With every detector off nothing can match.
    for (int index = 0; index < 4; ++index)
        QTest::mouseClick(sheet.categoryToggle(index), Qt::LeftButton);
    sheet.runScan(true);
    ASSERT_TRUE(waitForScan(sheet));

    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.middleSection(), QStringLiteral("result"));
    EXPECT_EQ(sheet.resultHeading()->text(), QStringLiteral("No matching sensitive items found."));
    EXPECT_TRUE(sheet.oneClickButton()->isVisible());
    EXPECT_TRUE(sheet.oneClickButton()->isEnabled());
    EXPECT_EQ(session->pendingRedactionCount(), 0);
    EXPECT_FALSE(session->canUndo());
}

TEST(SmartRedactSheet, MarkingIsRefusedWhenTheDocumentChangedSinceTheScan)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocument(
        w, *TestDocuments::textDocument({{QStringLiteral("Mail ops@example.org now")}, {QStringLiteral("Second page")}}));
    SmartRedactSheet sheet(session, *w.workspace);
    sheet.show();
    sheet.runScan(false);
    ASSERT_TRUE(waitForScan(sheet));
    ASSERT_EQ(sheet.candidates().size(), 1u);

    // The page with the address moves: its box would now land on the other page.
    session->reorderPage(0, 1);
    QTest::mouseClick(sheet.markButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("The document changed since the scan. Scan again before marking."));
    EXPECT_EQ(session->pendingRedactionCount(), 0);

    // A new scan of the document as it is now can be marked.
    sheet.runScan(false);
    ASSERT_TRUE(waitForScan(sheet));
    EXPECT_TRUE(sheet.errorLabel()->text().isEmpty());
    QTest::mouseClick(sheet.markButton(), Qt::LeftButton);
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(session->pendingRedactionCount(), 1);
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionAnnotations(session->document()->pageAtIndex(1)).size(), 1u);
}

// Closing the sheet does not stop a one-click scan: it marks what it found on its session, as one
// undo step with its status text. A preview closed mid-run marks nothing.
TEST(SmartRedactSheet, ClosingDuringAOneClickScanStillMarksWhatItFinds)
{
    for (const bool oneClick : {true, false}) {
        SCOPED_TRACE(oneClick ? "one-click" : "preview");
        ScriptedWorkspace w;
        TrelkDocumentSession* session = openDocument(
            w, *makeImageOnlyDocument({{QStringLiteral("SSN 123-45-6789")}, {QStringLiteral("Nothing here")},
                                       {QStringLiteral("Mail ops@example.org")}}));
        auto sheet = std::make_unique<SmartRedactSheet>(session, *w.workspace);
        sheet->show();
        sheet->runScan(oneClick);
        ASSERT_TRUE(sheet->isScanning());
        QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
        EXPECT_EQ(sheet->result(), QDialog::Rejected);
        EXPECT_FALSE(sheet->isScanning());
        // The window's presenter deletes a closed sheet.
        sheet.reset();

        if (SmartRedactionScan* scan = session->findChild<SmartRedactionScan*>())
            scan->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (oneClick) {
            const int marked = session->pendingRedactionCount();
            EXPECT_GE(marked, 2);
            EXPECT_EQ(session->statusMessage(),
                      QStringLiteral("Marked %1 sensitive regions \u2014 review & click Apply Redactions & Flatten").arg(marked));
            ASSERT_TRUE(session->canUndo());
            session->undo();
            EXPECT_EQ(session->pendingRedactionCount(), 0);
        } else {
            EXPECT_EQ(session->pendingRedactionCount(), 0);
            EXPECT_FALSE(session->canUndo());
        }
        EXPECT_EQ(session->findChild<SmartRedactionScan*>(), nullptr);
    }
}

// A one-click scan left alone that cannot mark says why on the status line: the document changed
// meanwhile, so its boxes could cover other words.
TEST(SmartRedactSheet, AOneClickScanLeftAloneMarksNothingOnAChangedDocument)
{
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openDocument(
        w, *makeImageOnlyDocument({{QStringLiteral("SSN 123-45-6789")}, {QStringLiteral("Nothing here")}}));
    auto sheet = std::make_unique<SmartRedactSheet>(session, *w.workspace);
    sheet->show();
    sheet->runScan(true);
    QTest::mouseClick(sheet->closeButton(), Qt::LeftButton);
    sheet.reset();
    session->reorderPage(0, 1);
    if (SmartRedactionScan* scan = session->findChild<SmartRedactionScan*>())
        scan->waitForDone();
    QCoreApplication::processEvents();
    EXPECT_EQ(session->pendingRedactionCount(), 0);
    EXPECT_EQ(session->statusMessage(), QStringLiteral("The document changed since the scan. Scan again before marking."));
}

TEST(SmartRedactSheet, AFailedScanShowsItsErrorNotNothingFound)
{
    // A page too large to rasterise cannot be recognised.
    ScriptedWorkspace w;
    auto document = TestDocuments::textDocument({{QStringLiteral("Nothing sensitive here")}});
    document->insertBlankPage(1, QSizeF(14400, 14400));
    TrelkDocumentSession* session = openDocument(w, *document);
    SmartRedactSheet sheet(session, *w.workspace);
    sheet.show();
    session->setCurrentPageIndex(1);
    sheet.allPagesCheckBox()->setChecked(false);
    sheet.runScan(false);
    ASSERT_TRUE(waitForScan(sheet));

    EXPECT_TRUE(sheet.errorLabel()->isVisible());
    EXPECT_TRUE(sheet.errorLabel()->text().startsWith(QStringLiteral("Page 2 could not be read in full: ")))
        << sheet.errorLabel()->text().toStdString();
    EXPECT_NE(sheet.resultHeading()->text(), QStringLiteral("No matching sensitive items found."));
}

// Pages recognised with little confidence are named together, and a scan never passes them off as
// having nothing to find, nor marks unseen what it found beside them.
TEST(SmartRedactSheet, PagesThatCouldNotBeReadReliablyAreNamedNeverPassedAsClean)
{
    const QStringList statement = {QStringLiteral("Account holder: Jordan Hale"), QStringLiteral("SSN: 078-05-1120"),
                                   QStringLiteral("Thank you for your business.")};
    const DegradedScan unreadable(statement, QSizeF(330, 240), 0, 8);
    const DegradedScan clear(statement, QSizeF(330, 240), 0, 0);
    struct Case {
        const char* name;
        // Per page: true for a scan blurred beyond reading, false for a clear scan of the same text
        // (or, with the next flag, a text page holding nothing sensitive).
        std::vector<bool> blurred;
        bool clearPagesHoldNothing;
        QString heading;
        QString note;
    };
    const std::vector<Case> cases = {
        {"one clear scan, one blurred", {false, true}, false, QStringLiteral("Found 1 sensitive item:"),
         QStringLiteral("Page 2 could not be read reliably \u2014 check it by eye.")},
        {"a blurred scan alone", {true}, false, QStringLiteral("The page could not be read in full."),
         QStringLiteral("Page 1 could not be read reliably \u2014 check it by eye.")},
        {"two blurred scans", {true, true}, false, QStringLiteral("No page could be read in full."),
         QStringLiteral("Pages 1 and 2 could not be read reliably \u2014 check them by eye.")},
        {"nothing found on the pages read", {false, true, true, true, false, true}, true,
         QStringLiteral("No matching sensitive items found on the pages that could be read."),
         QStringLiteral("Pages 2\u20134 and 6 could not be read reliably \u2014 check them by eye.")},
    };
    for (const Case& c : cases) {
        PDFDocument document;
        for (bool blurred : c.blurred) {
            if (blurred)
                document.insertImagePage(document.pageCount(), unreadable.png(), unreadable.pageSize());
            else if (c.clearPagesHoldNothing)
                document.insertBlankPage(document.pageCount(), QSizeF(330, 240));
            else
                document.insertImagePage(document.pageCount(), clear.png(), clear.pageSize());
        }
        ScriptedWorkspace w;
        TrelkDocumentSession* session = openDocument(w, document);
        SmartRedactSheet sheet(session, *w.workspace);
        sheet.show();
        QTest::mouseClick(sheet.oneClickButton(), Qt::LeftButton);
        ASSERT_TRUE(waitForScan(sheet)) << c.name;

        // Nothing is marked unseen: the sheet shows what it found and what it could not read.
        EXPECT_TRUE(sheet.isVisible()) << c.name;
        EXPECT_EQ(session->pendingRedactionCount(), 0) << c.name;
        EXPECT_EQ(sheet.middleSection(), QStringLiteral("result")) << c.name;
        EXPECT_EQ(sheet.resultHeading()->text(), c.heading) << c.name;
        EXPECT_TRUE(sheet.errorLabel()->isVisible()) << c.name;
        EXPECT_EQ(sheet.errorLabel()->text(), c.note) << c.name;
        if (!sheet.candidates().empty()) {
            EXPECT_EQ(sheet.listedRows(), QStringList{QStringLiteral("SSN|078-05-1120|Page 1")}) << c.name;
            QTest::mouseClick(sheet.markButton(), Qt::LeftButton);
            EXPECT_EQ(sheet.result(), QDialog::Accepted) << c.name;
            EXPECT_EQ(session->pendingRedactionCount(), 1) << c.name;
        }
    }
}

TEST(SmartRedactSheet, AScanThatCannotReadTheDocumentShowsWhy)
{
    ScriptedWorkspace w;
    const QString plain = w.path(QStringLiteral("plain.pdf"));
    ASSERT_NO_THROW(TestDocuments::textDocument({{QStringLiteral("Mail ops@example.org now")}})->write(plain));
    const QString locked = w.path(QStringLiteral("locked.pdf"));
    int status = -1;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--encrypt"), QStringLiteral("open"), QStringLiteral("owner"), QStringLiteral("256"),
                                     QStringLiteral("--"), plain, locked},
            &status);
    ASSERT_EQ(status, 0);
    w->openFiles({locked});
    w->waitForBackgroundWork();
    TrelkDocumentSession* session = w->activeSession();
    ASSERT_TRUE(session->isLocked());

    SmartRedactSheet sheet(session, *w.workspace);
    sheet.show();
    sheet.allPagesCheckBox()->setChecked(false);
    sheet.runScan(false);
    ASSERT_TRUE(waitForScan(sheet));
    EXPECT_TRUE(sheet.errorLabel()->isVisible());
    EXPECT_TRUE(sheet.errorLabel()->text().startsWith(QStringLiteral("The scan failed: "))) << sheet.errorLabel()->text().toStdString();
    EXPECT_EQ(sheet.middleSection(), QStringLiteral("none"));
    EXPECT_TRUE(sheet.oneClickButton()->isEnabled());
}

// Seven addresses (or more findings): the sheet keeps its 560 x 430 with the list shown, the list is
// 150 high and shows five whole rows before it scrolls, and a step of its scroll bar is one row.
TEST(SmartRedactSheet, TheSheetKeepsItsSizeAndItsListShowsWholeRows)
{
    ScriptedWorkspace w;
    QStringList lines;
    for (int index = 1; index <= 7; ++index)
        lines << QStringLiteral("Write to person%1@example.org").arg(index);
    TrelkDocumentSession* session = openDocument(w, *TestDocuments::textDocument({lines}));
    SmartRedactSheet sheet(session, *w.workspace);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.size(), QSize(560, 430));
    sheet.runScan(false);
    ASSERT_TRUE(waitForScan(sheet));
    ASSERT_GE(sheet.candidates().size(), 7u);
    QApplication::processEvents();
    EXPECT_EQ(sheet.size(), QSize(560, 430));
    const QList<QWidget*> rows = sheet.findChildren<QWidget*>(QStringLiteral("candidateRow"));
    ASSERT_EQ(rows.size(), int(sheet.candidates().size()));
    auto* list = qobject_cast<QScrollArea*>(rows.front()->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->height(), 150);
    const auto shownRows = [&] {
        int whole = 0;
        int cut = 0;
        for (QWidget* row : rows) {
            const QRect inList(row->mapTo(list->viewport(), QPoint()), row->size());
            if (list->viewport()->rect().contains(inList))
                ++whole;
            else if (list->viewport()->rect().intersects(inList))
                ++cut;
        }
        return std::pair(whole, cut);
    };
    EXPECT_EQ(shownRows(), std::pair(5, 0));
    // A step down the list shows whole rows again.
    list->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QApplication::processEvents();
    EXPECT_EQ(shownRows(), std::pair(5, 0));
    // The row's own texts fit it.
    for (const QLabel* label : rows.front()->findChildren<QLabel*>())
        EXPECT_GE(label->height(), label->sizeHint().height()) << label->text().toStdString();
    // Nothing below the list is pushed out of the sheet.
    EXPECT_TRUE(sheet.rect().contains(QRect(sheet.markButton()->mapTo(&sheet, QPoint()), sheet.markButton()->size())));
}
