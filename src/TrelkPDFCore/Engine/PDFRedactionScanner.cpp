#include "Engine/PDFRedactionScanner.h"

#include "Annotations/TrelkRedactionAnnotation.h"
#include "Engine/PageWorkers.h"
#include "Engine/VisionOCREngine.h"
#include "PDF/PDFError.h"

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

QRectF grown(const QRectF& box)
{
    return box.adjusted(-2, -1.5, 2, 1.5);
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

void addRecognisedCandidates(int pageIndex, const std::vector<OCRTextObservationHit>& hits,
                             const std::vector<CompiledPattern>& patterns, std::vector<RedactionCandidate>& found)
{
    for (const OCRTextObservationHit& hit : hits) {
        for (const CompiledPattern& pattern : patterns) {
            for (const Match& match : matchesIn(*pattern.pattern, hit.text)) {
                const QString matched = hit.text.mid(match.start, match.length);
                // The box of just the match, from its characters; the whole line when that cannot be had.
                const QRectF box = grown(hit.observation.boundingBox(match.start, match.length).value_or(hit.pdfBounds));
                if (!overlapsExisting(box, pageIndex, found))
                    found.emplace_back(pageIndex, pattern.kind, matched, box);
            }
        }
    }
}

void addTextLayerCandidates(const PDFDocument& document, const PDFPage& page, int pageIndex,
                            const std::vector<CompiledPattern>& patterns, std::vector<RedactionCandidate>& found)
{
    const QString text = page.string();
    if (text.isEmpty())
        return;
    for (const CompiledPattern& pattern : patterns) {
        for (const Match& match : matchesIn(*pattern.pattern, text)) {
            const QString matched = text.mid(match.start, match.length);
            if (matched.isEmpty())
                continue;
            // Every occurrence on this page, in any letter case, even where the pattern itself would not match.
            for (const PDFSelection& selection : document.findString(matched)) {
                const auto pages = selection.pages();
                if (std::find(pages.begin(), pages.end(), page) == pages.end())
                    continue;
                const QRectF box = grown(selection.boundsForPage(page));
                if (box.width() > 2 && box.height() > 2 && !overlapsExisting(box, pageIndex, found))
                    found.emplace_back(pageIndex, pattern.kind, matched, box);
            }
        }
    }
}

} // namespace

bool overlapsExisting(const QRectF& rect, int pageIndex, const std::vector<RedactionCandidate>& found)
{
    for (const RedactionCandidate& candidate : found) {
        if (candidate.pageIndex != pageIndex)
            continue;
        const QRectF common = intersection(candidate.bounds, rect);
        if (common.isNull())
            continue;
        const double smaller = std::min(area(candidate.bounds.normalized()), area(rect.normalized()));
        if (smaller > 0 && area(common) / smaller > 0.55)
            return true;
    }
    return false;
}

std::vector<RedactionCandidate> detectSensitiveEntities(const PDFDocumentSnapshot& snapshot,
                                                        const std::vector<int>& pageIndices,
                                                        const SmartRedactOptions& options,
                                                        const RedactionScanProgressCallback& progress, int workerCount)
{
    const std::vector<CompiledPattern> patterns = chosenPatterns(options);
    if (patterns.empty())
        return {};
    const auto document = snapshot.open();
    if (!document)
        throw VisionOCRError::pageRenderFailed();
    const int pageCount = document->pageCount();

    // Each listed page is recognised once, all of them in parallel.
    std::vector<int> pagesToRecognise;
    for (int index : pageIndices) {
        if (index >= 0 && index < pageCount
            && std::find(pagesToRecognise.begin(), pagesToRecognise.end(), index) == pagesToRecognise.end())
            pagesToRecognise.push_back(index);
    }
    const int count = static_cast<int>(pagesToRecognise.size());
    std::vector<std::optional<std::vector<OCRTextObservationHit>>> recognised(pagesToRecognise.size());
    try {
        PageWorkers::run(
            snapshot, count, workerCount,
            [&](PDFDocument& copy, int position) {
                const int index = pagesToRecognise[static_cast<size_t>(position)];
                const PDFPage page = copy.pageAtIndex(index);
                if (!page.isNull())
                    recognised[static_cast<size_t>(position)] = VisionOCREngine::recognizeObservations(page, index, 216);
            },
            [&](int position) {
                if (progress)
                    progress(position + 1, count);
            });
    } catch (const PDFError&) {
        throw VisionOCRError::pageRenderFailed();
    }

    std::vector<RedactionCandidate> found;
    for (int index : pageIndices) {
        if (index < 0 || index >= pageCount)
            continue;
        const PDFPage page = document->pageAtIndex(index);
        if (page.isNull())
            continue;
        const auto position = std::find(pagesToRecognise.begin(), pagesToRecognise.end(), index) - pagesToRecognise.begin();
        if (const auto& hits = recognised[static_cast<size_t>(position)])
            addRecognisedCandidates(index, *hits, patterns, found);
        addTextLayerCandidates(*document, page, index, patterns, found);
    }
    return found;
}

std::vector<RedactionCandidate> detectSensitiveEntities(const PDFDocument& document, const std::vector<int>& pageIndices,
                                                        const SmartRedactOptions& options)
{
    if (chosenPatterns(options).empty())
        return {};
    return detectSensitiveEntities(PDFDocumentSnapshot::capture(document), pageIndices, options);
}

std::vector<std::pair<PDFPage, PDFAnnotation>> markCandidates(const std::vector<RedactionCandidate>& candidates,
                                                               PDFDocument& document)
{
    std::vector<std::pair<PDFPage, PDFAnnotation>> added;
    for (const RedactionCandidate& candidate : candidates) {
        PDFPage page = document.pageAtIndex(candidate.pageIndex);
        if (page.isNull())
            continue;
        bool covered = false;
        for (const PDFAnnotation& mark : pendingRedactionAnnotations(page)) {
            const QRectF markBounds = mark.bounds();
            const QRectF common = intersection(markBounds, candidate.bounds);
            if (common.isNull())
                continue;
            const double smaller = std::min(area(markBounds.normalized()), area(candidate.bounds.normalized()));
            if (area(common) > std::max(smaller / 2, 1.0)) {
                covered = true;
                break;
            }
        }
        if (covered)
            continue;
        TrelkRedactionAnnotation mark(candidate.bounds, rawValue(candidate.kind) + QStringLiteral(": ") + candidate.matchedText);
        page.addAnnotation(mark.annotation());
        added.emplace_back(page, mark.annotation());
    }
    return added;
}

} // namespace PDFRedactionEngine

} // namespace trelk
