/*
 * Tests the scanner that finds email addresses, phone numbers, SSNs and dollar amounts on PDF
 * pages. For each match it returns the page, kind, matched text and a box, plus a list of per-page
 * failures. The early tests call the pure parts directly: the duplicate rule, marking candidates
 * as redaction annotations, and matching inside synthetic recognised lines whose character boxes
 * are known. Later tests run the full scan, which combines Tesseract recognition with the text
 * layer, on text pages and on image-only, rotated, skewed, blurred, mirrored and cropped pages.
 * The helpers in the anonymous namespace switch every pattern on, filter candidates by kind and
 * look for an unreliable-reading failure on a page.
 */
#include "Engine/PDFDocumentBuilders.h"
#include "Engine/PDFRedactionScanner.h"
#include "Engine/VisionOCREngine.h"
#include "Support/GeometryExpectations.h"
#include "Support/ImagePDFs.h"
#include "Support/TestPDFs.h"

#include <QBuffer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>

using namespace trelk;
using namespace trelk::test;

namespace {

// Turns on all four patterns. A default-constructed SmartRedactOptions chooses none, and with none
// chosen a scan returns nothing at once, as NoChosenPatternReturnsAtOnceWithoutReadingAPage shows.
SmartRedactOptions everything()
{
    SmartRedactOptions options;
    options.redactEmails = options.redactPhones = options.redactSSNs = options.redactDollarAmounts = true;
    return options;
}

// Keeps the candidates of one kind in their original order, so a test can index the first or
// second occurrence found.
std::vector<RedactionCandidate> ofKind(const std::vector<RedactionCandidate>& candidates, SensitiveEntityKind kind)
{
    std::vector<RedactionCandidate> result;
    for (const auto& candidate : candidates) {
        if (candidate.kind == kind)
            result.push_back(candidate);
    }
    return result;
}

// A statement whose four secrets sit beside words that are not secret.
const QStringList statementLines = {QStringLiteral("Account holder: Jordan Hale"), QStringLiteral("Email: jordan.hale@example.org"),
                                    QStringLiteral("SSN: 078-05-1120"), QStringLiteral("Phone: (512) 555-0194"),
                                    QStringLiteral("Amount due: $4,250.75"), QStringLiteral("Thank you for your business.")};
// Each secret appears verbatim in statementLines, because the blur and skew test looks each one up
// with outlineOf on the rendered scan. The two lists must therefore change together.
const QStringList statementSecrets = {QStringLiteral("jordan.hale@example.org"), QStringLiteral("078-05-1120"),
                                      QStringLiteral("(512) 555-0194"), QStringLiteral("$4,250.75")};

// True only for a failure of kind unreliableReading on the given page; any other failure kind on
// that page does not count.
bool isReportedUnreliable(const RedactionScanResult& result, int pageIndex)
{
    return std::any_of(result.failures.begin(), result.failures.end(), [&](const RedactionScanFailure& failure) {
        return failure.pageIndex == pageIndex && failure.kind == RedactionScanFailure::Kind::unreliableReading;
    });
}

} // namespace

// The kinds come in a fixed order and each raw value is its display name. Parsing a raw value is
// exact: letter case and trailing blanks are not forgiven.
TEST(SensitiveEntityKind, RawValuesAreTheDisplayNames)
{
    const std::vector<SensitiveEntityKind> expected = {SensitiveEntityKind::email, SensitiveEntityKind::phone,
                                                       SensitiveEntityKind::ssn, SensitiveEntityKind::dollarAmount};
    const auto cases = allCases<SensitiveEntityKind>();
    // Copies the range into a vector, so the comparison checks order and count as well: exactly
    // these four kinds, in this order.
    EXPECT_EQ(std::vector<SensitiveEntityKind>(cases.begin(), cases.end()), expected);
    EXPECT_EQ(rawValue(SensitiveEntityKind::dollarAmount), QStringLiteral("Dollar Amount"));
    EXPECT_EQ(fromRawValue<SensitiveEntityKind>(u"SSN"), SensitiveEntityKind::ssn);
    EXPECT_FALSE(fromRawValue<SensitiveEntityKind>(u"ssn").has_value());
    EXPECT_FALSE(fromRawValue<SensitiveEntityKind>(u"Email ").has_value());
}

// Same words, ignoring letter case and blanks, make a duplicate when the overlap exceeds 0.55 of
// the smaller box, strictly. Other words make a duplicate only when wholly inside a found box.
// Another page or a zero-area box never does. At x = 44 the overlap is 56 of 100 points (0.56), a
// duplicate; at x = 45 it is 55, exactly 0.55, not one.
TEST(PDFRedactionScanner, ADuplicateIsTheSameWordsAgainOrABoxAlreadyCovered)
{
    const std::vector<RedactionCandidate> found = {
        RedactionCandidate(0, SensitiveEntityKind::ssn, QStringLiteral("123-45-6789"), QRectF(0, 0, 100, 10)),
        RedactionCandidate(0, SensitiveEntityKind::email, QStringLiteral("Jordan.Hale@example.org"), QRectF(0, 50, 100, 10)),
    };
    struct Case {
        const char* name;
        int pageIndex;
        QString text;
        QRectF box;
        bool duplicate;
    };
    // The split-address case overlaps the email entry by 60 of 100 points. The "other words" case
    // overlaps the SSN by 90 of 100 points yet is kept. The box (10,2,20,5) runs x 10 to 30 and y
    // 2 to 7, inside (0,0,100,10).
    const std::vector<Case> cases = {
        {"same words, over 0.55 of the smaller box", 0, QStringLiteral("123-45-6789"), QRectF(44, 0, 100, 10), true},
        {"same words, exactly 0.55", 0, QStringLiteral("123-45-6789"), QRectF(45, 0, 100, 10), false},
        {"same words in other letter case, split", 0, QStringLiteral("jordan.hale@ example.org"), QRectF(40, 50, 100, 10), true},
        // Neighbouring lines of a skewed scan: most of one box under the other, its own words beyond.
        {"other words over 0.9 of it", 0, QStringLiteral("987-65-4321"), QRectF(10, 0, 100, 10), false},
        {"other words wholly inside", 0, QStringLiteral("555-0194"), QRectF(10, 2, 20, 5), true},
        {"other page", 1, QStringLiteral("123-45-6789"), QRectF(0, 0, 100, 10), false},
        {"no area", 0, QStringLiteral("123-45-6789"), QRectF(10, 0, 0, 10), false},
    };
    for (const Case& c : cases) {
        // Every probe is built with kind ssn, yet the split-address case matches the email entry,
        // so a candidate's kind plays no part in the duplicate check.
        const RedactionCandidate candidate(c.pageIndex, SensitiveEntityKind::ssn, c.text, c.box);
        EXPECT_EQ(PDFRedactionEngine::duplicatesExisting(candidate, found), c.duplicate) << c.name;
    }
}

// Default options choose no pattern, so the candidate list must come back empty whatever page
// indexes are given.
TEST(PDFRedactionScanner, NoChosenPatternReturnsAtOnceWithoutReadingAPage)
{
    // An empty snapshot would fail to open: it is never opened.
    EXPECT_TRUE(PDFRedactionEngine::detectSensitiveEntities(PDFDocumentSnapshot(), {0, 1}, SmartRedactOptions()).candidates.empty());
}

// Three of the five candidates are marked. The third runs x 80 to 140 and y 602 to 616, wholly
// within the first's x 70 to 250 and y 600 to 618, so it is skipped. The fourth overlaps the first
// over 30 of its 50 points but has other words, so it is kept. The fifth names page 7 of a
// two-page document and is dropped without any error.
TEST(PDFRedactionScanner, MarkingAddsEachRegionOnceWithItsReason)
{
    auto document = PDFDocument::fromData(makeTextPDF({{"one"}, {"two"}}));
    const std::vector<RedactionCandidate> candidates = {
        RedactionCandidate(1, SensitiveEntityKind::email, QStringLiteral("jordan.hale@example.org"), QRectF(70, 600, 180, 18)),
        RedactionCandidate(1, SensitiveEntityKind::ssn, QStringLiteral("123-45-6789"), QRectF(70, 560, 90, 18)),
        // Covered by the first.
        RedactionCandidate(1, SensitiveEntityKind::phone, QStringLiteral("555-0194"), QRectF(80, 602, 60, 14)),
        // Six tenths under the first: the rest of it must be marked too.
        RedactionCandidate(1, SensitiveEntityKind::phone, QStringLiteral("555-0195"), QRectF(220, 600, 50, 18)),
        RedactionCandidate(7, SensitiveEntityKind::ssn, QStringLiteral("000-00-0000"), QRectF(0, 0, 10, 10)),
    };
    // Returns each added annotation paired with its page, in candidate order. The contents are the
    // kind's display name, a colon and the matched text, and the user name tags the annotation as
    // a redaction mark.
    const auto added = PDFRedactionEngine::markCandidates(candidates, *document);
    ASSERT_EQ(added.size(), 3u);
    EXPECT_EQ(added[0].first, document->pageAtIndex(1));
    EXPECT_EQ(added[0].second.contents(), QStringLiteral("Email: jordan.hale@example.org"));
    EXPECT_EQ(added[0].second.userName(), QStringLiteral("TrelkPDF:Redaction"));
    EXPECT_EQ(added[0].second.bounds(), QRectF(70, 600, 180, 18));
    EXPECT_EQ(added[1].second.contents(), QStringLiteral("SSN: 123-45-6789"));
    EXPECT_EQ(added[2].second.contents(), QStringLiteral("Phone: 555-0195"));
    // pendingRedactionCount counts the marks now on the document, so it agrees with the number
    // just added.
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*document), 3);

    // A second pass adds nothing: every candidate either matches a mark already on its page or
    // names a missing page. Marking is therefore idempotent and the pending count stays at 3.
    EXPECT_TRUE(PDFRedactionEngine::markCandidates(candidates, *document).empty());
    EXPECT_EQ(PDFRedactionEngine::pendingRedactionCount(*document), 3);
}

// Tesseract runs from here on.

TEST(PDFRedactionScanner, StarterDocumentHoldsExactlyOneSampleOfEachKind)
{
    // Page 1 is listed too, but every sample found must come from page 0.
    auto document = PDFDocumentEngine::createStarterWelcomePDF();
    ASSERT_TRUE(document);
    const auto candidates = PDFRedactionEngine::detectSensitiveEntities(*document, {0, 1}, everything()).candidates;
    // The ASSERT stops at the first kind that is missing or doubled and names it by its display
    // name.
    for (SensitiveEntityKind kind : allCases<SensitiveEntityKind>()) {
        const auto found = ofKind(candidates, kind);
        ASSERT_EQ(found.size(), 1u) << rawValue(kind).toStdString();
        EXPECT_EQ(found[0].pageIndex, 0);
    }
    EXPECT_EQ(ofKind(candidates, SensitiveEntityKind::ssn)[0].matchedText, QStringLiteral("123-45-6789"));
    EXPECT_EQ(ofKind(candidates, SensitiveEntityKind::phone)[0].matchedText, QStringLiteral("(512) 555-0194"));
    EXPECT_EQ(ofKind(candidates, SensitiveEntityKind::dollarAmount)[0].matchedText, QStringLiteral("$48,750.00"));
}

// Recognition and the text layer both read every match on this page, yet each appears once because
// the second reading is dropped as a duplicate. The SSN counts twice only because its two
// occurrences sit on different lines with separate boxes.
TEST(PDFRedactionScanner, FindsEachKindOnceThroughRecognitionAndTheTextLayer)
{
    auto document = PDFDocument::fromData(makeTextPDF({{QStringLiteral("Contact jordan.hale@example.org today"),
                                                        QStringLiteral("Phone (512) 555-0194"), QStringLiteral("SSN 123-45-6789"),
                                                        QStringLiteral("Salary $48,750.00 per year"),
                                                        QStringLiteral("Repeated 123-45-6789 here")}}));
    // -1 and 1 lie outside the document; page 0 listed twice is scanned twice and adds nothing the second time.
    const auto scan = PDFRedactionEngine::detectSensitiveEntities(*document, {-1, 0, 0, 1}, everything());
    // Out-of-range pages are skipped silently: -1 and 1 produce no failure.
    EXPECT_TRUE(scan.failures.empty());
    const auto& candidates = scan.candidates;

    const auto emails = ofKind(candidates, SensitiveEntityKind::email);
    const auto phones = ofKind(candidates, SensitiveEntityKind::phone);
    const auto ssns = ofKind(candidates, SensitiveEntityKind::ssn);
    const auto dollars = ofKind(candidates, SensitiveEntityKind::dollarAmount);
    ASSERT_EQ(emails.size(), 1u);
    ASSERT_EQ(phones.size(), 1u);
    ASSERT_EQ(ssns.size(), 2u); // two occurrences, one box each
    ASSERT_EQ(dollars.size(), 1u);
    // Five in all: one email, one phone, two SSNs and one amount. Any extra box from a second
    // reading would break this count.
    EXPECT_EQ(candidates.size(), 5u);
    EXPECT_EQ(emails[0].matchedText, QStringLiteral("jordan.hale@example.org"));
    EXPECT_EQ(phones[0].matchedText, QStringLiteral("(512) 555-0194"));
    EXPECT_EQ(ssns[0].matchedText, QStringLiteral("123-45-6789"));
    EXPECT_EQ(dollars[0].matchedText, QStringLiteral("$48,750.00"));
    for (const auto& candidate : candidates)
        EXPECT_EQ(candidate.pageIndex, 0);

    // Each box lies over its own text: the text layer under it is the match.
    const PDFPage page = document->pageAtIndex(0);
    // Each box is shrunk by 2 points on each side horizontally and 3 vertically before selecting,
    // so the selection keeps clear of neighbouring text that a grown box may touch. Only the first
    // six characters of the match must appear in what lies under it.
    for (const auto& candidate : {emails[0], phones[0], ssns[0], ssns[1], dollars[0]}) {
        const QString under = page.selectionForRect(candidate.bounds.adjusted(2, 3, -2, -3)).string();
        EXPECT_TRUE(under.contains(candidate.matchedText.left(6))) << under.toStdString() << " / " << candidate.matchedText.toStdString();
    }
    // The two SSN boxes must be more than 20 points apart vertically, which shows each belongs to
    // its own line rather than both to one.
    EXPECT_GT(std::abs(ssns[0].bounds.center().y() - ssns[1].bounds.center().y()), 20);
}

TEST(PDFRedactionScanner, FindsTheNumberOnAScanWithoutTextLayer)
{
    // The starter's first page as a 200-dpi scan: pixels only, no text layer.
    auto starter = PDFDocumentEngine::createStarterWelcomePDF();
    // Renders at a 200/72 scale, which is 200 pixels per 72-point inch. The PNG is inserted at the
    // original's display size so the scan keeps the original's coordinates.
    const PDFPage original = starter->pageAtIndex(0);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    original.render(200.0 / 72.0).save(&buffer, "PNG");
    PDFDocument scan;
    scan.insertImagePage(0, png, original.displaySize());
    // Guards the premise: the image page has no text, so the SSN can only come from recognition.
    ASSERT_TRUE(scan.pageAtIndex(0).string().trimmed().isEmpty());

    SmartRedactOptions options;
    options.redactSSNs = true;
    // Records every progress call; with one page scanned, the only call must be (1, 1).
    std::vector<std::pair<int, int>> progress;
    const auto candidates = PDFRedactionEngine::detectSensitiveEntities(PDFDocumentSnapshot::capture(scan), {0}, options,
                                                                        [&](int page, int count) { progress.emplace_back(page, count); })
                                .candidates;
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(candidates[0].kind, SensitiveEntityKind::ssn);
    EXPECT_EQ(candidates[0].matchedText, QStringLiteral("123-45-6789"));
    EXPECT_EQ(progress, (std::vector<std::pair<int, int>>{{1, 1}}));
    // The box lies over the number where the original page has it.
    const QRectF truth = starter->findString(QStringLiteral("123-45-6789")).front().boundsForPage(original);
    const QRectF common = truth & candidates[0].bounds;
    EXPECT_GT(common.width() * common.height(), 0.55 * truth.width() * truth.height());
}

TEST(PDFRedactionScanner, PagesThatCannotBeRecognisedAreReportedAndTheirTextLayerStillScanned)
{
    // Pointing TESSDATA_PREFIX at an empty directory leaves recognition without a model, so it
    // fails on every page. The old value, or its absence, is saved first and restored only after
    // join, so the workers never see the restored value and later tests get their environment
    // back.
    QTemporaryDir emptyTessdata;
    const QByteArray previous = qgetenv("TESSDATA_PREFIX");
    const bool hadPrevious = qEnvironmentVariableIsSet("TESSDATA_PREFIX");
    qputenv("TESSDATA_PREFIX", emptyTessdata.path().toUtf8());
    auto document = PDFDocument::fromData(makeTextPDF({{"SSN 123-45-6789"}, {"nothing"}}));
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    RedactionScanResult result;
    // Two workers: fresh threads, which must load the (missing) model.
    std::thread scan([&] { result = PDFRedactionEngine::detectSensitiveEntities(snapshot, {0, 1}, everything(), {}, 2); });
    scan.join();
    if (hadPrevious)
        qputenv("TESSDATA_PREFIX", previous);
    else
        qunsetenv("TESSDATA_PREFIX");

    // The text layer is still read: page 0's SSN is found although recognition failed.
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].matchedText, QStringLiteral("123-45-6789"));
    // There is one failure per page, listed in page order, each with a reason. Page 1 fails too,
    // even though its text holds nothing to find.
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].pageIndex, 0);
    EXPECT_EQ(result.failures[1].pageIndex, 1);
    EXPECT_FALSE(result.failures[0].reason.isEmpty());
}

TEST(PDFRedactionScanner, APageThatCannotBeRasterisedDoesNotStopTheOthers)
{
    // Page 2 is far too large for a raster at 216 dpi.
    auto document = PDFDocument::fromData(makeTextPDF({{"Mail jordan.hale@example.org"}, {"Phone (512) 555-0194"}, {"SSN 123-45-6789"}}));
    // At 216 dpi the scale is 216/72 = 3, so this 14400-point square page would need a 43200 by
    // 43200 pixel raster, which is refused with the reason checked below.
    document->pageAtIndex(1).setBoundsForBox(QRectF(0, 0, 14400, 14400));
    const RedactionScanResult result = PDFRedactionEngine::detectSensitiveEntities(*document, {0, 1, 2}, everything());
    // Only the oversized page fails. Pages 0 and 2 still yield their matches, so one bad page does
    // not end the scan.
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].pageIndex, 1);
    EXPECT_EQ(result.failures[0].reason,
              QStringLiteral("Failed to rasterize PDF page for Tesseract OCR. The page is too large to draw at 216 dpi."));
    EXPECT_EQ(ofKind(result.candidates, SensitiveEntityKind::email).size(), 1u);
    EXPECT_EQ(ofKind(result.candidates, SensitiveEntityKind::ssn).size(), 1u);
}

TEST(PDFRedactionScanner, ANumberSplitOverTwoLinesGetsABoxOnEachLine)
{
    // Only the text layer is read here: detectTextLayerEntities runs no recognition. The phone
    // number and the SSN each break across two lines.
    auto document = PDFDocument::fromData(makeTextPDF({{QStringLiteral("Call us at (512)"), QStringLiteral("555-0194 any day"),
                                                        QStringLiteral("SSN 123-45"), QStringLiteral("6789 ends here")}}));
    SmartRedactOptions options;
    options.redactPhones = options.redactSSNs = true;
    const auto candidates = PDFRedactionEngine::detectTextLayerEntities(PDFDocumentSnapshot::capture(*document), {0}, options);
    const PDFPage page = document->pageAtIndex(0);
    // covered holds the text under each shrunk box. The checks below therefore prove there is one
    // box per line fragment, not one box spanning both lines.
    std::vector<QString> covered;
    for (const RedactionCandidate& candidate : candidates)
        covered.push_back(page.selectionForRect(candidate.bounds.adjusted(2, 3, -2, -3)).string());
    const auto has = [&](const QString& text) { return std::find(covered.begin(), covered.end(), text) != covered.end(); };
    EXPECT_TRUE(has(QStringLiteral("(512)"))) << covered.size();
    EXPECT_TRUE(has(QStringLiteral("555-0194")));
    EXPECT_TRUE(has(QStringLiteral("123-45")));
    EXPECT_TRUE(has(QStringLiteral("6789")));
    // Each candidate's matchedText is the whole value joined across the line break, with the break
    // turned into a single blank: "(512) 555-0194" and "123-45 6789".
    for (const RedactionCandidate& candidate : candidates) {
        const QString expected = candidate.kind == SensitiveEntityKind::phone ? QStringLiteral("(512) 555-0194") : QStringLiteral("123-45 6789");
        EXPECT_EQ(candidate.matchedText, expected);
    }
    // "any day" and "ends here" stay outside every box.
    for (const QString& text : covered) {
        EXPECT_FALSE(text.contains(QStringLiteral("any"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("ends"))) << text.toStdString();
    }
}

TEST(PDFRedactionScanner, RecognisedMatchesWithoutAreaAreReportedNeverMarked)
{
    // A blank page fed synthetic recognised lines, so no recognition engine runs in this test.
    PDFDocument document;
    const PDFPage page = document.insertBlankPage(0, QSizeF(612, 792));
    const QString text = QStringLiteral("SSN 123-45-6789");
    // Builds one recognised line whose characters all share unitBox and whose line box is lineBox,
    // so each case fixes exactly where the matched characters lie.
    const auto hitWith = [&](const QRectF& unitBox, const QRectF& lineBox) {
        OCRTextObservationHit hit;
        hit.text = text;
        hit.pdfBounds = lineBox;
        // One box per UTF-16 unit of the text, all of them the same.
        hit.observation = OCRTextObservation(std::vector<QRectF>(static_cast<size_t>(text.size()), unitBox));
        return hit;
    };
    SmartRedactOptions options;
    options.redactSSNs = true;
    struct Case {
        const char* name;
        QRectF unitBox;
        QRectF lineBox;
        std::optional<QRectF> expected; // before growing
    };
    // Characters at (100,500,10,12) give that box grown to (98,498.5,14,15). Zero-height
    // characters fall back to the line box. Zero-width boxes at x 612, the page's right edge, have
    // no area, and boxes from x 700 lie beyond the 612-point width. Both of these become failures
    // and are never marked.
    const std::vector<Case> cases = {
        {"characters placed", QRectF(100, 500, 10, 12), QRectF(80, 500, 200, 12), QRectF(100, 500, 10, 12)},
        {"characters flat, line placed", QRectF(100, 500, 10, 0), QRectF(80, 500, 200, 12), QRectF(80, 500, 200, 12)},
        {"nothing with area", QRectF(612, 500, 0, 12), QRectF(612, 300, 0, 200), std::nullopt},
        {"only outside the page", QRectF(700, 500, 10, 12), QRectF(700, 500, 200, 12), std::nullopt},
    };
    for (const Case& c : cases) {
        const RedactionScanResult result = PDFRedactionEngine::recognisedCandidates(page, 0, {hitWith(c.unitBox, c.lineBox)}, options);
        if (c.expected) {
            ASSERT_EQ(result.candidates.size(), 1u) << c.name;
            // Every candidate's box is its source box grown by 2 points horizontally and 1.5
            // vertically on each side.
            EXPECT_EQ(result.candidates[0].bounds, c.expected->adjusted(-2, -1.5, 2, 1.5)) << c.name;
            EXPECT_TRUE(result.failures.empty()) << c.name;
        } else {
            EXPECT_TRUE(result.candidates.empty()) << c.name;
            ASSERT_EQ(result.failures.size(), 1u) << c.name;
            EXPECT_EQ(result.failures[0].pageIndex, 0);
            // The reason names the matched text, so a failure tells which match could not be
            // placed.
            EXPECT_TRUE(result.failures[0].reason.contains(QStringLiteral("123-45-6789"))) << c.name;
        }
    }
}

namespace {

// A recognised line with each character a 10-point box, so a box tells which characters it spans.
OCRTextObservationHit hitOf(const QString& text)
{
    // Character i spans x 10i to 10i + 8, and a blank gets an empty box. A box over characters
    // start to end therefore runs from 10·start to 10·end + 8, the width the tests below compute.
    std::vector<QRectF> boxes;
    for (qsizetype i = 0; i < text.size(); ++i)
        boxes.push_back(text.at(i) == QLatin1Char(' ') ? QRectF() : QRectF(10.0 * double(i), 500, 8, 12));
    OCRTextObservationHit hit;
    hit.text = text;
    // The line box spans every character at 10 points each, blanks included.
    hit.pdfBounds = QRectF(0, 500, 10.0 * double(text.size()), 12);
    hit.observation = OCRTextObservation(std::move(boxes));
    return hit;
}

} // namespace

// When the words around a recognised blank hold an "@", the blank is dropped from the matched
// address, but the box still spans it. A label before the address is never pulled in.
TEST(PDFRedactionScanner, AnAddressSplitIntoTwoRecognisedWordsIsMatchedWhole)
{
    PDFDocument document;
    const PDFPage page = document.insertBlankPage(0, QSizeF(612, 792));
    struct Case {
        QString line;
        QString address; // as found; empty: none
        QString covered; // the part of the line the box spans
    };
    const std::vector<Case> cases = {
        {QStringLiteral("Mail jordan.hale@ example.org now"), QStringLiteral("jordan.hale@example.org"), QStringLiteral("jordan.hale@ example.org")},
        {QStringLiteral("Mail jordan.hale @example.org now"), QStringLiteral("jordan.hale@example.org"), QStringLiteral("jordan.hale @example.org")},
        {QStringLiteral("Mail jordan.hale@example. org now"), QStringLiteral("jordan.hale@example.org"), QStringLiteral("jordan.hale@example. org")},
        {QStringLiteral("Mail jordan. hale@example.org now"), QStringLiteral("jordan.hale@example.org"), QStringLiteral("jordan. hale@example.org")},
        // The label before it stays apart.
        {QStringLiteral("Contact email: jordan.hale@example.org"), QStringLiteral("jordan.hale@example.org"), QStringLiteral("jordan.hale@example.org")},
        // Words without an "@" are never joined.
        {QStringLiteral("See example. org chart"), QString(), QString()},
    };
    SmartRedactOptions options;
    options.redactEmails = true;
    for (const Case& c : cases) {
        const RedactionScanResult result = PDFRedactionEngine::recognisedCandidates(page, 0, {hitOf(c.line)}, options);
        EXPECT_TRUE(result.failures.empty()) << c.line.toStdString();
        if (c.address.isEmpty()) {
            EXPECT_TRUE(result.candidates.empty()) << c.line.toStdString();
            continue;
        }
        ASSERT_EQ(result.candidates.size(), 1u) << c.line.toStdString();
        EXPECT_EQ(result.candidates[0].matchedText, c.address) << c.line.toStdString();
        // In "Mail jordan.hale@ example.org now", the covered part starts at index 5 and runs 24
        // characters. The box is x 50 with width 10·23 + 8 = 238, grown to (48, 498.5, 242, 15).
        const qsizetype start = c.line.indexOf(c.covered);
        const QRectF expected = QRectF(10.0 * double(start), 500, 10.0 * double(c.covered.size() - 1) + 8, 12).adjusted(-2, -1.5, 2, 1.5);
        EXPECT_EQ(result.candidates[0].bounds, expected) << c.line.toStdString();
    }
}

// Number groups that recognition split apart are joined into one match and one box in recognised
// text. Groups the writer set apart stay as read, blanks included.
TEST(PDFRedactionScanner, ANumberGroupTheRecogniserSplitIsMatchedWholeInRecognisedTextOnly)
{
    PDFDocument document;
    const PDFPage page = document.insertBlankPage(0, QSizeF(612, 792));
    struct Case {
        QString line;
        SensitiveEntityKind kind;
        QString found;   // as listed; empty: nothing
        QString covered; // the part of the line the box spans
    };
    const std::vector<Case> cases = {
        {QStringLiteral("SSN: 078-05-1 120"), SensitiveEntityKind::ssn, QStringLiteral("078-05-1120"), QStringLiteral("078-05-1 120")},
        {QStringLiteral("SSN: 078 -05- 1120 ok"), SensitiveEntityKind::ssn, QStringLiteral("078-05-1120"), QStringLiteral("078 -05- 1120")},
        {QStringLiteral("Phone: (512) 555-01 94"), SensitiveEntityKind::phone, QStringLiteral("(512) 555-0194"), QStringLiteral("(512) 555-01 94")},
        // One amount, not "$4" and a stray number.
        {QStringLiteral("Amount due: $4, 250.75"), SensitiveEntityKind::dollarAmount, QStringLiteral("$4,250.75"), QStringLiteral("$4, 250.75")},
        {QStringLiteral("Amount due: $4,250 .75"), SensitiveEntityKind::dollarAmount, QStringLiteral("$4,250.75"), QStringLiteral("$4,250 .75")},
        // Groups the writer set apart stay as they were read.
        {QStringLiteral("SSN 078 05 1120"), SensitiveEntityKind::ssn, QStringLiteral("078 05 1120"), QStringLiteral("078 05 1120")},
        {QStringLiteral("Call 512 555 0194 today"), SensitiveEntityKind::phone, QStringLiteral("512 555 0194"), QStringLiteral("512 555 0194")},
        {QStringLiteral("Rooms 12 and 3 - 4"), SensitiveEntityKind::phone, QString(), QString()},
    };
    for (const Case& c : cases) {
        // Every pattern is on, yet each line must give exactly one candidate, of the case's kind.
        // A split amount must not also yield a stray phone or SSN.
        const RedactionScanResult result = PDFRedactionEngine::recognisedCandidates(page, 0, {hitOf(c.line)}, everything());
        EXPECT_TRUE(result.failures.empty()) << c.line.toStdString();
        if (c.found.isEmpty()) {
            EXPECT_TRUE(result.candidates.empty()) << c.line.toStdString();
            continue;
        }
        ASSERT_EQ(result.candidates.size(), 1u) << c.line.toStdString();
        EXPECT_EQ(result.candidates[0].kind, c.kind) << c.line.toStdString();
        EXPECT_EQ(result.candidates[0].matchedText, c.found) << c.line.toStdString();
        // "$4, 250.75" starts at index 12 of "Amount due: $4, 250.75" and runs 10 characters. The
        // box is x 120 with width 98, grown to (118, 498.5, 102, 15).
        const qsizetype start = c.line.indexOf(c.covered);
        const QRectF expected = QRectF(10.0 * double(start), 500, 10.0 * double(c.covered.size() - 1) + 8, 12).adjusted(-2, -1.5, 2, 1.5);
        EXPECT_EQ(result.candidates[0].bounds, expected) << c.line.toStdString();
    }

    // A text layer says what it says: its blanks are not the recogniser's, and no pattern bends.
    auto text = PDFDocument::fromData(makeTextPDF({{QStringLiteral("SSN: 078-05-1 120"), QStringLiteral("Phone: (512) 555-01 94")}}));
    // The same split lines read through the text layer give nothing, so the joining applies to
    // recognised text alone.
    EXPECT_TRUE(PDFRedactionEngine::detectTextLayerEntities(PDFDocumentSnapshot::capture(*text), {0}, everything()).empty());
}

// Tesseract runs from here on (the tests above this one's neighbours do not).

TEST(PDFRedactionScanner, AnAddressSplitOnASkewedScanIsFoundWhole)
{
    // A gap after the "@" and before a dot, as a worn or crooked scan shows them.
    const TurnedTextScan scan({QStringLiteral("Write to jordan.hale@ example.org today"), QStringLiteral("or to m.santos-ortega @northwind-legal.com")},
                              3, QSizeF(420, 420));
    // The first address has its gap after the "@" and the second before it. Both must come back
    // joined and in line order.
    PDFDocument document;
    document.insertImagePage(0, scan.png(), scan.pageSize());
    SmartRedactOptions options;
    options.redactEmails = true;
    const RedactionScanResult result = PDFRedactionEngine::detectSensitiveEntities(document, {0}, options);
    EXPECT_TRUE(result.failures.empty());
    ASSERT_EQ(result.candidates.size(), 2u);
    EXPECT_EQ(result.candidates[0].matchedText, QStringLiteral("jordan.hale@example.org"));
    EXPECT_EQ(result.candidates[1].matchedText, QStringLiteral("m.santos-ortega@northwind-legal.com"));
    // covers is checked against the outline of the split text as drawn on the scan, gap included.
    EXPECT_TRUE(covers(result.candidates[0].bounds, scan.outlineOf(QStringLiteral("jordan.hale@ example.org"))));
    EXPECT_TRUE(covers(result.candidates[1].bounds, scan.outlineOf(QStringLiteral("m.santos-ortega @northwind-legal.com"))));
}

// The four pages hold the same two lines, each page at another rotation.
TEST(PDFRedactionScanner, BoxesOnATurnedTextPageAreAsTightAsOnAnUprightOne)
{
    // The same text page turned each way: the recognised boxes (which come first) must cover the
    // match alone, not its line's label and trailing words.
    const QStringList lines = {QStringLiteral("Contact email: jordan.hale@example.org"), QStringLiteral("Amount $1,200.00 due on March 3.")};
    auto document = PDFDocument::fromData(makeTextPDF({lines, lines, lines, lines}));
    const std::vector<int> rotations = {0, 90, 180, 270};
    // Page index and rotation pair up through the rotations vector, so page 1 is at 90 degrees.
    for (int index = 0; index < 4; ++index)
        document->pageAtIndex(index).setRotation(rotations[static_cast<size_t>(index)]);
    SmartRedactOptions options;
    options.redactEmails = options.redactDollarAmounts = true;
    // Per page, the trimmed selections under the boxes must be exactly the two matches, email
    // first. A box that stretched over "Contact email:" or "due on March 3." would add those
    // words.
    const RedactionScanResult result = PDFRedactionEngine::detectSensitiveEntities(*document, {0, 1, 2, 3}, options);
    EXPECT_TRUE(result.failures.empty());
    for (int index = 0; index < 4; ++index) {
        const PDFPage page = document->pageAtIndex(index);
        std::vector<QString> under;
        for (const RedactionCandidate& candidate : result.candidates) {
            if (candidate.pageIndex == index)
                under.push_back(page.selectionForRect(candidate.bounds).string().trimmed());
        }
        EXPECT_EQ(under, (std::vector<QString>{QStringLiteral("jordan.hale@example.org"), QStringLiteral("$1,200.00")}))
            << rotations[static_cast<size_t>(index)] << " degrees";
    }
}

// The mirrored image is inserted at index 0; the page at index 1 reads normally.
TEST(PDFRedactionScanner, APageReadWithLowConfidenceIsReportedNotPassedAsClean)
{
    // Page 1 is scanned mirrored (read from the back of the sheet): no way up reads it well.
    const QImage mirrored = QImage::fromData(makeTextImage({QStringLiteral("SSN 123-45-6789"), QStringLiteral("Phone (512) 555-0194")}))
                                .mirrored(true, false);
    PDFDocument document;
    // pngOf re-encodes the mirrored QImage, while the second page takes makeTextImage's bytes
    // directly.
    document.insertImagePage(0, pngOf(mirrored), QSizeF(612, 792));
    document.insertImagePage(1, makeTextImage({QStringLiteral("SSN 987-65-4320")}), QSizeF(612, 792));

    SmartRedactOptions options;
    options.redactSSNs = options.redactPhones = true;
    const RedactionScanResult result = PDFRedactionEngine::detectSensitiveEntities(document, {0, 1}, options);
    // The page read with low confidence gives a failure and no candidates, while the readable page
    // still gives its one SSN.
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].pageIndex, 0);
    EXPECT_TRUE(result.failures[0].reason.contains(QStringLiteral("could not be read reliably"))) << result.failures[0].reason.toStdString();
    ASSERT_EQ(result.candidates.size(), 1u);
    EXPECT_EQ(result.candidates[0].pageIndex, 1);
    EXPECT_EQ(result.candidates[0].matchedText, QStringLiteral("987-65-4320"));
}

TEST(PDFRedactionScanner, OnASkewedOrBlurredScanEverySecretIsFoundOrThePageIsReportedUnreliable)
{
    // reportedUnreliable requires the flag whatever was found; foundOrReportedUnreliable accepts
    // either result.
    enum class Outcome {
        // Every secret lies under a candidate, and the page reads reliably.
        everySecretFound,
        // Every secret lies under a candidate, or the page is reported as not read reliably.
        foundOrReportedUnreliable,
        reportedUnreliable,
    };
    struct Case {
        std::string name;
        double degrees; // the page fed in askew, clockwise
        double blur;    // Gaussian sigma in the scan's pixels (150 dpi)
        Outcome outcome;
    };
    std::vector<Case> cases;
    // Ten skew cases, 0 to 45 degrees in steps of 5, must be read reliably with every secret
    // found. The six blur cases bring the total to 16 pages.
    for (int degrees = 0; degrees <= 45; degrees += 5)
        cases.push_back({"skewed " + std::to_string(degrees) + " degrees", double(degrees), 0, Outcome::everySecretFound});
    cases.push_back({"lightly blurred", 0, 2, Outcome::foundOrReportedUnreliable});
    cases.push_back({"blurred", 0, 2.5, Outcome::foundOrReportedUnreliable});
    cases.push_back({"blurred and skewed 20 degrees", 20, 2.5, Outcome::foundOrReportedUnreliable});
    cases.push_back({"blurred more", 0, 3, Outcome::foundOrReportedUnreliable});
    cases.push_back({"heavily blurred", 0, 4, Outcome::reportedUnreliable});
    cases.push_back({"blurred beyond reading", 0, 8, Outcome::reportedUnreliable});

    // One page per case, recognised in parallel.
    PDFDocument document;
    // The scans are kept because their outlines are needed after the scan to check coverage. Each
    // is read through back() straight after emplace_back.
    std::vector<DegradedScan> scans;
    for (const Case& c : cases) {
        scans.emplace_back(statementLines, QSizeF(330, 240), c.degrees, c.blur);
        document.insertImagePage(document.pageCount(), scans.back().png(), scans.back().pageSize());
    }
    // The page list runs 0 to 15, one page per case; iota keeps it in step with the case list.
    std::vector<int> pages(cases.size());
    std::iota(pages.begin(), pages.end(), 0);
    const RedactionScanResult result = PDFRedactionEngine::detectSensitiveEntities(document, pages, everything());

    for (size_t index = 0; index < cases.size(); ++index) {
        const Case& c = cases[index];
        const int pageIndex = int(index);
        QStringList missed;
        // A secret counts as found only when some candidate on the same page covers its whole
        // outline. Candidates from other pages are ignored.
        for (const QString& secret : statementSecrets) {
            const QPolygonF outline = scans[index].outlineOf(secret);
            if (std::none_of(result.candidates.begin(), result.candidates.end(), [&](const RedactionCandidate& candidate) {
                    return candidate.pageIndex == pageIndex && covers(candidate.bounds, outline);
                }))
                missed << secret;
        }
        const bool unreliable = isReportedUnreliable(result, pageIndex);
        // For foundOrReportedUnreliable, a secret missed on a page that was not flagged fails the
        // case.
        switch (c.outcome) {
        case Outcome::everySecretFound:
            EXPECT_TRUE(missed.isEmpty()) << c.name << ": missed " << missed.join(QStringLiteral(", ")).toStdString();
            EXPECT_FALSE(unreliable) << c.name;
            break;
        case Outcome::foundOrReportedUnreliable:
            EXPECT_TRUE(missed.isEmpty() || unreliable) << c.name << ": missed " << missed.join(QStringLiteral(", ")).toStdString();
            break;
        case Outcome::reportedUnreliable:
            EXPECT_TRUE(unreliable) << c.name;
            break;
        }
    }
}

// A match lying wholly outside the crop box is not listed, on the text page and on its scan alike.
// A match partly inside is listed with its full box.
TEST(PDFRedactionScanner, OnlyWhatThePageShowsIsListed)
{
    // A text page and the same page as a scan, each cropped just above the middle of its second line:
    // the first line shows, the second half shows, the third lies beyond the crop box.
    auto document = PDFDocument::fromData(makeTextPDF({{QStringLiteral("SSN 123-45-6789"), QStringLiteral("Call (512) 555-0194"),
                                                        QStringLiteral("Mail hidden@example.org")}}));
    const PDFPage original = document->pageAtIndex(0);
    // Page 1 is a 200-dpi scan of page 0 at the same display size, so one crop rectangle cuts both
    // at the same place.
    document->insertImagePage(1, pngOf(original.render(200.0 / 72.0)), original.displaySize());
    // The crop keeps y 700 to 792 across the full 612-point width.
    const QRectF shown(0, 700, 612, 92);
    for (int index = 0; index < 2; ++index)
        document->pageAtIndex(index).setBoundsForBox(shown, PDFDisplayBox::cropBox);

    const RedactionScanResult result = PDFRedactionEngine::detectSensitiveEntities(*document, {0, 1}, everything());
    EXPECT_TRUE(result.failures.empty());
    for (int index = 0; index < 2; ++index) {
        QStringList listed;
        for (const RedactionCandidate& candidate : result.candidates) {
            if (candidate.pageIndex != index)
                continue;
            listed << candidate.matchedText;
            // A box is not cut at the crop box: its mark burns in all of the match, shown or not.
            if (candidate.kind == SensitiveEntityKind::phone) {
                // QRectF::top() is the smallest y, so a phone box reaching below 700 shows the box
                // was not clipped to the crop.
                EXPECT_LT(candidate.bounds.top(), shown.top()) << index;
            }
        }
        // After sorting, "(512) 555-0194" comes before "123-45-6789" because '(' precedes '1'. The
        // email beyond the crop must be absent.
        listed.sort();
        EXPECT_EQ(listed, (QStringList{QStringLiteral("(512) 555-0194"), QStringLiteral("123-45-6789")})) << index;
    }
}
