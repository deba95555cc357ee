// The smart scan's text-layer part on 200 text pages with two matches each (400 matches): each page's
// text is read once and every match is placed from it.
#include "Engine/PDFRedactionScanner.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFPageText.h"

#include <QBuffer>
#include <QFont>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <benchmark/benchmark.h>

using namespace trelk;

namespace {

constexpr int scanPages = 200;

QByteArray documentWithTwoMatchesPerPage()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dpi one painter unit is one point, matching the 612 by 792 point page size and the
    // 14-point line step.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QSizeF(612, 792), QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    painter.setFont(font);
    for (int page = 0; page < scanPages; ++page) {
        // The writer starts on its first page, so a new page is opened only between pages, which
        // keeps the count at exactly scanPages.
        if (page > 0)
            writer.newPage();
        for (int line = 0; line < 50; ++line) {
            QString text = QStringLiteral("Line %1 of page %2 with the ordinary words of a report on shipping and budgets").arg(line).arg(page);
            if (line == 10)
                text = QStringLiteral("Employee number %1 has SSN 123-45-%2 on file").arg(page).arg(1000 + page);
            if (line == 30)
                text = QStringLiteral("Reach the office at (512) 555-%1 during the day").arg(2000 + page);
            painter.drawText(QPointF(72, 60 + line * 14), text);
        }
    }
    painter.end();
    return bytes;
}

void BM_SmartScanTextLayer(benchmark::State& state)
{
    const auto document = PDFDocument::fromData(documentWithTwoMatchesPerPage());
    if (!document || document->pageCount() != scanPages) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    // Every page, 0 to 199, is scanned.
    std::vector<int> pages(scanPages);
    for (int i = 0; i < scanPages; ++i)
        pages[static_cast<size_t>(i)] = i;
    SmartRedactOptions options;
    // SSNs and phone numbers are turned on, the two kinds planted on each page.
    options.redactSSNs = options.redactPhones = true;
    // Following the registration, 1 runs one worker and 0 runs one per core.
    const int workers = static_cast<int>(state.range(0));
    size_t found = 0;
    for (auto _ : state) {
        const auto candidates = PDFRedactionEngine::detectTextLayerEntities(snapshot, pages, options, workers);
        found = candidates.size();
        benchmark::DoNotOptimize(found);
    }
    // This is checked after timing, on the last iteration's count: anything other than exactly
    // 400, fewer or more, marks the run as failed.
    if (found != 2 * scanPages)
        state.SkipWithError("the scan did not find every match");
    state.counters["matches"] = static_cast<double>(found);
    state.counters["pages"] = scanPages;
}

// What the scan is compared with: one text extraction per page, one thread, on a copy opened from
// the same snapshot (as the scan's workers open theirs).
void BM_TextExtractionPerPage(benchmark::State& state)
{
    const auto document = PDFDocument::fromData(documentWithTwoMatchesPerPage());
    if (!document || document->pageCount() != scanPages) {
        state.SkipWithError("the fixture did not open");
        return;
    }
    const PDFDocumentSnapshot snapshot = PDFDocumentSnapshot::capture(*document);
    for (auto _ : state) {
        // A fresh copy is opened in every iteration, so its opening is part of the time.
        const auto copy = snapshot.openOrThrow();
        for (const PDFPage& page : copy->pages()) {
            const PDFPageText text = page.text();
            benchmark::DoNotOptimize(&text);
        }
    }
    state.counters["pages"] = scanPages;
}

} // namespace

// 1: one thread; 0: one worker per core.
BENCHMARK(BM_SmartScanTextLayer)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
// Uses the same fixture on one thread, giving the time of reading every page's text alone, beside
// the scan's.
BENCHMARK(BM_TextExtractionPerPage)->Unit(benchmark::kMillisecond)->UseRealTime();
