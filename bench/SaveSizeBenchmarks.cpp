// Saving a file that stores its objects in object streams, after a small change: the time of the
// save, and the size of the saved file against the original's and against qpdf's rewrite of the
// original (counters "to_original", "to_qpdf"; "engine_to_original" is the engine's own form of the
// document, which writes every object on its own). On a generated document and on R's reference
// manual (Debian's r-doc-pdf), when it is installed.
#include "BenchFixtures.h"

#include "PDF/PDFDocument.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>

using namespace trelk;
using namespace trelk::bench;

namespace {

const QString referenceManual = QStringLiteral("/usr/share/R/doc/manual/refman.pdf");

bool runQpdf(const QStringList& arguments)
{
    QProcess qpdf;
    qpdf.start(QStringLiteral("qpdf"), arguments);
    return qpdf.waitForFinished(120000) && qpdf.exitStatus() == QProcess::NormalExit && qpdf.exitCode() == 0;
}

// The 500-page text fixture with an outline of five entries a page, packed into object streams by
// qpdf, as TeX and office programs store their many small objects. Empty when qpdf is missing.
QString generatedObjectStreamFile()
{
    const QString path = QFileInfo(fixturePath(Fixture::text500)).dir().filePath(QStringLiteral("object-streams-500-v1.pdf"));
    if (QFileInfo::exists(path))
        return path;
    auto document = PDFDocument::openFile(fixturePath(Fixture::text500));
    if (!document)
        return {};
    PDFOutline root;
    for (int page = 0; page < document->pageCount(); ++page) {
        PDFOutline chapter{QStringLiteral("Chapter %1").arg(page + 1), PDFDestination{page, QPointF(72, 720)}, false, {}};
        for (int section = 1; section <= 4; ++section)
            chapter.children.push_back({QStringLiteral("Section %1.%2").arg(page + 1).arg(section),
                                        PDFDestination{page, QPointF(72, 720 - 150 * section)}, true, {}});
        root.children.push_back(std::move(chapter));
    }
    document->setOutlineRoot(root);
    QTemporaryDir scratch;
    const QString unpacked = scratch.filePath(QStringLiteral("unpacked.pdf"));
    document->write(unpacked);
    if (!runQpdf({QStringLiteral("--object-streams=generate"), unpacked, path}))
        return {};
    return path;
}

// What qpdf's rewrite of the file (object streams generated) weighs; NaN without qpdf.
double qpdfRewriteSize(const QString& path)
{
    QTemporaryDir scratch;
    const QString rewritten = scratch.filePath(QStringLiteral("qpdf.pdf"));
    if (!runQpdf({QStringLiteral("--object-streams=generate"), path, rewritten}))
        return std::nan("");
    return double(QFileInfo(rewritten).size());
}

using SmallChange = std::function<void(PDFDocument&)>;

void BM_SaveAfterSmallChange(benchmark::State& state, const std::function<QString()>& source, const SmallChange& change)
{
    const QString path = source();
    if (path.isEmpty() || !QFileInfo::exists(path)) {
        state.SkipWithError(path == referenceManual || path.isEmpty() ? "the document is not there (R's manual: Debian package r-doc-pdf)"
                                                                      : "the document could not be made");
        return;
    }
    const double original = double(QFileInfo(path).size());
    const double qpdf = qpdfRewriteSize(path);
    QTemporaryDir scratch;
    const QString saved = scratch.filePath(QStringLiteral("saved.pdf"));
    double engineForm = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto document = PDFDocument::openFile(path);
        if (!document) {
            state.SkipWithError("the document did not open");
            break;
        }
        change(*document);
        state.ResumeTiming();
        document->saveToFile(saved, PDFSaveMethod::fullRewrite);
        state.PauseTiming();
        engineForm = double(document->dataRepresentation().size());
        state.ResumeTiming();
    }
    const double size = double(QFileInfo(saved).size());
    state.counters["bytes"] = size;
    state.counters["to_original"] = size / original;
    state.counters["to_qpdf"] = size / qpdf;
    state.counters["engine_to_original"] = engineForm / original;
}

const SmallChange turnOnePage = [](PDFDocument& document) { document.pageAtIndex(1).setRotation(90); };
// A change that removes something: the saved file must not hold it.
const SmallChange deleteOnePage = [](PDFDocument& document) { document.removePageAtIndex(1); };

} // namespace

BENCHMARK_CAPTURE(BM_SaveAfterSmallChange, generated_turn_page, generatedObjectStreamFile, turnOnePage)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SaveAfterSmallChange, generated_delete_page, generatedObjectStreamFile, deleteOnePage)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SaveAfterSmallChange, refman_turn_page, [] { return referenceManual; }, turnOnePage)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_SaveAfterSmallChange, refman_delete_page, [] { return referenceManual; }, deleteOnePage)
    ->Unit(benchmark::kMillisecond)->Iterations(3);
