#include "Engine/PDFRedactionScanner.h"

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Engine/PageWorkers.h"
#include "Engine/VisionOCREngine.h"
#include "PDF/PDFError.h"
#include "PDF/PDFPageText.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>

namespace trelk {

namespace {

constexpr std::array<SensitiveEntityKind, 4> sensitiveEntityKinds = {
    SensitiveEntityKind::email, SensitiveEntityKind::phone, SensitiveEntityKind::ssn, SensitiveEntityKind::dollarAmount};

} // namespace

template <>
std::span<const SensitiveEntityKind> allCases<SensitiveEntityKind>()
{
    return sensitiveEntityKinds;
}

QString rawValue(SensitiveEntityKind kind)
{
    switch (kind) {
    case SensitiveEntityKind::email:
        return QStringLiteral("Email");
    case SensitiveEntityKind::phone:
        return QStringLiteral("Phone");
    case SensitiveEntityKind::ssn:
        return QStringLiteral("SSN");
    case SensitiveEntityKind::dollarAmount:
        return QStringLiteral("Dollar Amount");
    }
    return {};
}

namespace PDFRedactionEngine {

namespace {

// ICU syntax; tried in this order everywhere.
struct PatternEntry {
    SensitiveEntityKind kind;
    const char16_t* expression;
};
constexpr std::array<PatternEntry, 4> patternTable = {{
    {SensitiveEntityKind::email, uR"([A-Za-z0-9._%+\-]+@[A-Za-z0-9.\-]+\.[A-Za-z]{2,})"},
    {SensitiveEntityKind::ssn, uR"(\b\d{3}[-\s]\d{2}[-\s]\d{4}\b)"},
    {SensitiveEntityKind::phone, uR"((?:\+?1[\s.\-]?)?(?:\(\d{3}\)|\b\d{3})[\s.\-]?\d{3}[\s.\-]?\d{4}\b)"},
    {SensitiveEntityKind::dollarAmount, uR"(\$\s?\d{1,3}(?:,\d{3})*(?:\.\d{2})?\b|\$\s?\d+(?:\.\d{2})?\b)"},
}};

struct CompiledPattern {
    SensitiveEntityKind kind;
    std::unique_ptr<icu::RegexPattern> pattern;
};

bool isChosen(SensitiveEntityKind kind, const SmartRedactOptions& options)
{
    switch (kind) {
    case SensitiveEntityKind::email:
        return options.redactEmails;
    case SensitiveEntityKind::phone:
        return options.redactPhones;
    case SensitiveEntityKind::ssn:
        return options.redactSSNs;
    case SensitiveEntityKind::dollarAmount:
        return options.redactDollarAmounts;
    }
    return false;
}

// A pattern that does not compile contributes nothing.
std::vector<CompiledPattern> chosenPatterns(const SmartRedactOptions& options)
{
    std::vector<CompiledPattern> patterns;
    for (const PatternEntry& entry : patternTable) {
        if (!isChosen(entry.kind, options))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::RegexPattern> pattern(icu::RegexPattern::compile(icu::UnicodeString(entry.expression), 0, status));
        if (U_SUCCESS(status) && pattern)
            patterns.push_back({entry.kind, std::move(pattern)});
    }
    return patterns;
}

struct Match {
    int start;
    int length;
};

// Every match over the whole text, as UTF-16 ranges (the units of QString).
std::vector<Match> matchesIn(const icu::RegexPattern& pattern, const QString& text)
{
    std::vector<Match> matches;
    const icu::UnicodeString input(false, reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
    if (U_FAILURE(status) || !matcher)
        return matches;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        if (U_FAILURE(status))
            break;
        if (start >= 0 && end > start && end <= text.size())
            matches.push_back({start, end - start});
    }
    return matches;
}

// A candidate's box is the match's box grown by these many points left and right, and top and bottom.
constexpr double sideMargin = 2;
constexpr double topMargin = 1.5;

QRectF grown(const QRectF& box)
{
    return box.adjusted(-sideMargin, -topMargin, sideMargin, topMargin);
}

QRectF ungrown(const QRectF& box)
{
    return box.normalized().adjusted(sideMargin, topMargin, -sideMargin, -topMargin);
}

double area(const QRectF& rect)
{
    return rect.width() * rect.height();
}

QRectF intersection(const QRectF& a, const QRectF& b)
{
    const QRectF r = a.normalized() & b.normalized();
    return (r.width() > 0 && r.height() > 0) ? r : QRectF();
}

// A box covered this far by another needs no box of its own: what is left is a sliver at its edge.
constexpr double coveredShare = 0.95;

// The same words, read twice: letter case and blanks aside.
bool sameText(const QString& a, const QString& b)
{
    const auto compact = [](QString text) { return text.remove(QLatin1Char(' ')).remove(QLatin1Char('\n')); };
    return compact(a).compare(compact(b), Qt::CaseInsensitive) == 0;
}

// What one page gave: its candidates (recognised ones first), and what could not be read.
struct PageScan {
    std::vector<RedactionCandidate> candidates;
    std::vector<RedactionScanFailure> failures;
};

QString unlocatedReason(const QString& matched)
{
    return QStringLiteral("\u201C%1\u201D was recognised but could not be located on the page.").arg(matched);
}

// A box that covers something of the page: at least a point wide and high inside the media box.
bool coversPage(const std::optional<QRectF>& box, const QRectF& mediaBox)
{
    if (!box)
        return false;
    const QRectF inside = box->normalized() & mediaBox;
    return inside.width() >= 1 && inside.height() >= 1;
}

// A recognised line as it is matched. The recogniser puts a blank between the words it sees, and a
// gap in a scan or a slight skew can split one e-mail address into two words ("jordan.hale@
// example.org", "jordan.hale @example.org", "jordan.hale@example. org"): a blank between two words,
// one of which holds an "@", is dropped where an "@" or a dot meets it. It splits number groups the
// same way ("078-05-1 120", "$4, 250.75"): with `joinNumbers`, a blank between two digits, or between
// a digit and a comma, dot or hyphen, is dropped too.
struct JoinedWords {
    QString text;
    // The line's unit behind each unit of `text`.
    std::vector<int> lineUnits;
};

bool isAddressCharacter(QChar c)
{
    return (c.isLetterOrNumber() && c.unicode() < 128) || QStringView(u"._%+-@").contains(c);
}

bool isAddressJoint(QChar c)
{
    return c == QLatin1Char('@') || c == QLatin1Char('.');
}

bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool isNumberCharacter(QChar c)
{
    return isAsciiDigit(c) || QStringView(u",.-").contains(c);
}

JoinedWords joinedWords(const QString& line, bool joinNumbers)
{
    JoinedWords joined;
    joined.text.reserve(line.size());
    joined.lineUnits.reserve(static_cast<size_t>(line.size()));
    qsizetype wordStart = 0;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line.at(i) != QLatin1Char(' ')) {
            joined.text.append(line.at(i));
            joined.lineUnits.push_back(static_cast<int>(i));
            continue;
        }
        const qsizetype nextStart = i + 1;
        qsizetype nextEnd = line.indexOf(QLatin1Char(' '), nextStart);
        if (nextEnd < 0)
            nextEnd = line.size();
        const QStringView before = QStringView(line).mid(wordStart, i - wordStart);
        const QStringView after = QStringView(line).mid(nextStart, nextEnd - nextStart);
        bool split = false;
        if (!before.isEmpty() && !after.isEmpty()) {
            const QChar last = before.back();
            const QChar next = after.front();
            split = ((before.contains(u'@') || after.contains(u'@')) && isAddressCharacter(last) && isAddressCharacter(next)
                     && (isAddressJoint(last) || isAddressJoint(next)))
                 || (joinNumbers && isNumberCharacter(last) && isNumberCharacter(next) && (isAsciiDigit(last) || isAsciiDigit(next)));
        }
        if (!split) {
            joined.text.append(line.at(i));
            joined.lineUnits.push_back(static_cast<int>(i));
        }
        wordStart = nextStart;
    }
    return joined;
}

// A match in a recognised line: its text, and the first and last unit of the line it spans.
struct LineMatch {
    QString text;
    int first;
    int last;
};

std::vector<LineMatch> lineMatches(const icu::RegexPattern& pattern, const JoinedWords& joined)
{
    std::vector<LineMatch> found;
    for (const Match& match : matchesIn(pattern, joined.text)) {
        found.push_back({joined.text.mid(match.start, match.length), joined.lineUnits[static_cast<size_t>(match.start)],
                         joined.lineUnits[static_cast<size_t>(match.start + match.length - 1)]});
    }
    return found;
}

// The matches of a pattern in a recognised line, in line order: those of the line as read, and those
// that only its number groups closed up give, or that read further there ("$4" of "$4, 250.75").
std::vector<LineMatch> recognisedMatches(const icu::RegexPattern& pattern, const JoinedWords& asRead, const JoinedWords& numbersJoined)
{
    std::vector<LineMatch> found = lineMatches(pattern, asRead);
    if (numbersJoined.text == asRead.text)
        return found;
    for (const LineMatch& match : lineMatches(pattern, numbersJoined)) {
        const auto within = [](const LineMatch& inner, const LineMatch& outer) {
            return outer.first <= inner.first && inner.last <= outer.last;
        };
        if (std::any_of(found.begin(), found.end(), [&](const LineMatch& other) { return within(match, other); }))
            continue;
        std::erase_if(found, [&](const LineMatch& other) { return within(other, match); });
        found.push_back(match);
    }
    std::sort(found.begin(), found.end(), [](const LineMatch& a, const LineMatch& b) { return a.first < b.first; });
    return found;
}

// Recognised matches go into `found`; the texts of those without a usable box into `unlocated`.
void addRecognisedCandidates(const PDFPage& page, int pageIndex, const std::vector<OCRTextObservationHit>& hits,
                             const std::vector<CompiledPattern>& patterns, std::vector<RedactionCandidate>& found,
                             std::vector<QString>& unlocated)
{
    const QRectF mediaBox = page.boundsForBox(PDFDisplayBox::mediaBox);
    for (const OCRTextObservationHit& hit : hits) {
        const JoinedWords asRead = joinedWords(hit.text, false);
        const JoinedWords numbersJoined = joinedWords(hit.text, true);
        for (const CompiledPattern& pattern : patterns) {
            for (const LineMatch& match : recognisedMatches(*pattern.pattern, asRead, numbersJoined)) {
                // The box of just the match, from its characters; the whole line when that cannot be had.
                std::optional<QRectF> box = hit.observation.boundingBox(match.first, match.last - match.first + 1);
                if (!coversPage(box, mediaBox))
                    box = hit.pdfBounds;
                // A box without area would be marked and burnt in over nothing.
                if (!coversPage(box, mediaBox)) {
                    if (std::find(unlocated.begin(), unlocated.end(), match.text) == unlocated.end())
                        unlocated.push_back(match.text);
                    continue;
                }
                RedactionCandidate candidate(pageIndex, pattern.kind, match.text, grown(*box));
                if (!duplicatesExisting(candidate, found))
                    found.push_back(std::move(candidate));
            }
        }
    }
}

// Recognition of the page, read the way up its text runs. A page whose reading cannot be relied on
// is reported: finding nothing on it proves nothing.
void addRecognisedPage(const PDFPage& page, int pageIndex, const std::vector<CompiledPattern>& patterns, PageScan& scan)
{
    const OCRPageObservations observations = VisionOCREngine::recognizeObservations(page, pageIndex, 216);
    std::vector<QString> unlocated;
    addRecognisedCandidates(page, pageIndex, observations.hits, patterns, scan.candidates, unlocated);
    for (const QString& matched : unlocated)
        scan.failures.push_back({pageIndex, RedactionScanFailure::Kind::unlocatedMatch, unlocatedReason(matched)});
    if (!observations.isReliable) {
        scan.failures.push_back({pageIndex, RedactionScanFailure::Kind::unreliableReading,
                                 QStringLiteral("Its text could not be read reliably; check it by eye.")});
    }
}

void addTextLayerCandidates(const PDFPageText& text, int pageIndex, const std::vector<CompiledPattern>& patterns,
                            std::vector<RedactionCandidate>& found)
{
    const QString plain = text.string();
    if (plain.isEmpty())
        return;
    for (const CompiledPattern& pattern : patterns) {
        for (const Match& match : matchesIn(*pattern.pattern, plain)) {
            // A match over a line break reads as the reader sees it, with a blank.
            QString matched = plain.mid(match.start, match.length);
            matched.replace(QLatin1Char('\n'), QLatin1Char(' '));
            if (matched.isEmpty())
                continue;
            // Every occurrence on this page, in any letter case, even where the pattern itself would
            // not match; one box per line an occurrence touches.
            for (const PDFSelection& selection : text.find(matched)) {
                for (const PDFSelectionLine& line : selection.lines()) {
                    RedactionCandidate candidate(pageIndex, pattern.kind, matched, grown(line.bounds));
                    if (candidate.bounds.width() > 2 && candidate.bounds.height() > 2 && !duplicatesExisting(candidate, found))
                        found.push_back(std::move(candidate));
                }
            }
        }
    }
}

PageScan scanPage(const PDFPage& page, int pageIndex, const std::vector<CompiledPattern>& patterns, bool recognise)
{
    PageScan scan;
    if (recognise) {
        try {
            addRecognisedPage(page, pageIndex, patterns, scan);
        } catch (const VisionOCRError& error) {
            scan.failures.push_back({pageIndex, RedactionScanFailure::Kind::notRecognised, error.descriptionWithCause()});
        } catch (const PDFError& error) {
            scan.failures.push_back({pageIndex, RedactionScanFailure::Kind::notRecognised,
                                     VisionOCRError::pageRenderFailed(TrelkError::causeOf(error)).descriptionWithCause()});
        }
    }
    addTextLayerCandidates(page.text(), pageIndex, patterns, scan.candidates);
    // Only what the page shows is listed. A mark still burns in all that lies under it, shown or not.
    const QRectF shown = page.boundsForBox(PDFDisplayBox::cropBox);
    std::erase_if(scan.candidates, [&](const RedactionCandidate& candidate) {
        const QRectF visible = ungrown(candidate.bounds) & shown;
        return !(visible.width() > 0 && visible.height() > 0);
    });
    return scan;
}

RedactionScanResult scan(const PDFDocumentSnapshot& snapshot, const std::vector<int>& pageIndices,
                         const std::vector<CompiledPattern>& patterns, bool recognise,
                         const RedactionScanProgressCallback& progress, int workerCount)
{
    int pageCount = 0;
    try {
        pageCount = snapshot.openOrThrow()->pageCount();
    } catch (const TrelkError& error) {
        throw VisionOCRError::pageRenderFailed(TrelkError::causeOf(error));
    }

    // Each listed page is read once, all of them in parallel.
    std::vector<int> pagesToScan;
    for (int index : pageIndices) {
        if (index >= 0 && index < pageCount && std::find(pagesToScan.begin(), pagesToScan.end(), index) == pagesToScan.end())
            pagesToScan.push_back(index);
    }
    const int count = static_cast<int>(pagesToScan.size());
    std::vector<std::optional<PageScan>> scanned(pagesToScan.size());
    if (count > 0) {
        try {
            PageWorkers::run(
                snapshot, count, workerCount,
                [&](PDFDocument& copy, int position) {
                    const int index = pagesToScan[static_cast<size_t>(position)];
                    const PDFPage page = copy.pageAtIndex(index);
                    if (!page.isNull())
                        scanned[static_cast<size_t>(position)] = scanPage(page, index, patterns, recognise);
                },
                [&](int position) {
                    if (progress && recognise)
                        progress(position + 1, count);
                });
        } catch (const PDFError& error) {
            throw VisionOCRError::pageRenderFailed(TrelkError::causeOf(error));
        }
    }

    RedactionScanResult result;
    std::vector<bool> reported(pagesToScan.size(), false);
    for (int index : pageIndices) {
        const auto position = static_cast<size_t>(std::find(pagesToScan.begin(), pagesToScan.end(), index) - pagesToScan.begin());
        if (position >= pagesToScan.size() || !scanned[position])
            continue;
        for (const RedactionCandidate& candidate : scanned[position]->candidates) {
            if (!duplicatesExisting(candidate, result.candidates))
                result.candidates.push_back(candidate);
        }
        if (!reported[position]) {
            reported[position] = true;
            result.failures.insert(result.failures.end(), scanned[position]->failures.begin(), scanned[position]->failures.end());
        }
    }
    return result;
}

} // namespace

bool duplicatesExisting(const RedactionCandidate& candidate, const std::vector<RedactionCandidate>& found)
{
    const double candidateArea = area(candidate.bounds.normalized());
    if (!(candidateArea > 0))
        return false;
    for (const RedactionCandidate& existing : found) {
        if (existing.pageIndex != candidate.pageIndex)
            continue;
        const double common = area(intersection(existing.bounds, candidate.bounds));
        if (common > coveredShare * candidateArea)
            return true;
        const double smaller = std::min(area(existing.bounds.normalized()), candidateArea);
        if (sameText(existing.matchedText, candidate.matchedText) && common > 0.55 * smaller)
            return true;
    }
    return false;
}

RedactionScanResult detectSensitiveEntities(const PDFDocumentSnapshot& snapshot, const std::vector<int>& pageIndices,
                                            const SmartRedactOptions& options, const RedactionScanProgressCallback& progress,
                                            int workerCount)
{
    const std::vector<CompiledPattern> patterns = chosenPatterns(options);
    if (patterns.empty())
        return {};
    return scan(snapshot, pageIndices, patterns, true, progress, workerCount);
}

RedactionScanResult detectSensitiveEntities(const PDFDocument& document, const std::vector<int>& pageIndices,
                                            const SmartRedactOptions& options)
{
    if (chosenPatterns(options).empty())
        return {};
    return detectSensitiveEntities(PDFDocumentSnapshot::capture(document), pageIndices, options);
}

RedactionScanResult recognisedCandidates(const PDFPage& page, int pageIndex, const std::vector<OCRTextObservationHit>& hits,
                                         const SmartRedactOptions& options)
{
    RedactionScanResult result;
    std::vector<QString> unlocated;
    addRecognisedCandidates(page, pageIndex, hits, chosenPatterns(options), result.candidates, unlocated);
    for (const QString& matched : unlocated)
        result.failures.push_back({pageIndex, RedactionScanFailure::Kind::unlocatedMatch, unlocatedReason(matched)});
    return result;
}

std::vector<RedactionCandidate> detectTextLayerEntities(const PDFDocumentSnapshot& snapshot, const std::vector<int>& pageIndices,
                                                        const SmartRedactOptions& options, int workerCount)
{
    const std::vector<CompiledPattern> patterns = chosenPatterns(options);
    if (patterns.empty())
        return {};
    return scan(snapshot, pageIndices, patterns, false, {}, workerCount).candidates;
}

std::vector<std::pair<PDFPage, PDFAnnotation>> markCandidates(const std::vector<RedactionCandidate>& candidates,
                                                               PDFDocument& document)
{
    std::vector<std::pair<PDFPage, PDFAnnotation>> added;
    for (const RedactionCandidate& candidate : candidates) {
        PDFPage page = document.pageAtIndex(candidate.pageIndex);
        if (page.isNull())
            continue;
        // Only a mark over all of the box makes another one needless: a box half covered would keep
        // the rest of its words readable.
        const double candidateArea = area(candidate.bounds.normalized());
        bool covered = false;
        for (const PDFAnnotation& mark : pendingRedactionAnnotations(page)) {
            if (area(intersection(mark.bounds(), candidate.bounds)) > std::max(coveredShare * candidateArea, 1.0)) {
                covered = true;
                break;
            }
        }
        if (covered)
            continue;
        TrelkRedactionAnnotation mark(candidate.bounds, rawValue(candidate.kind) + QStringLiteral(": ") + candidate.matchedText,
                                      page.rotation());
        page.addAnnotation(mark.annotation());
        added.emplace_back(page, mark.annotation());
    }
    return added;
}

} // namespace PDFRedactionEngine

} // namespace trelk
