/*
 * Builds the benchmark documents and caches them as PDF files in a folder named by
 * TRELK_BENCH_FIXTURES or by the build. fixturePath is the entry point: it returns the file for
 * the current fixtureVersion if it exists, otherwise it calls a generator and writes the bytes.
 * Text pages come from QPdfWriter. Scans use the same page layout painted into QImages, roughened
 * with noise and stored as JPEG page images. Every generator starts from fixed seeds, so each run
 * yields the same text and pixels.
 */
#include "BenchFixtures.h"

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace trelk::bench {

namespace {

// Bump when a generator changes, so that cached files are made again.
constexpr int fixtureVersion = 1;

// US Letter in points (612/72 = 8.5 in by 792/72 = 11 in); at a writer resolution of 72 one
// painter unit is one point.
const QSizeF letter(612, 792);

QString fixtureFolder()
{
    const QByteArray fromEnvironment = qgetenv("TRELK_BENCH_FIXTURES");
    // An unset or empty variable falls back to the folder fixed at build time through the
    // TRELK_BENCH_FIXTURE_DIR macro.
    return fromEnvironment.isEmpty() ? QStringLiteral(TRELK_BENCH_FIXTURE_DIR) : QString::fromLocal8Bit(fromEnvironment);
}

// Deterministic prose: the same words in the same places on every run.
class ProseGenerator {
public:
    // Returns `words` vocabulary words joined by single spaces. The state advances once per word,
    // so successive calls continue one sequence; zero or negative `words` gives an empty string.
    QString line(int words)
    {
        static const char* vocabulary[] = {
            "the", "of", "and", "a", "to", "in", "is", "that", "for", "it", "as", "was", "with", "be", "by",
            "on", "not", "this", "are", "or", "from", "at", "which", "but", "have", "an", "they", "more",
            "report", "annual", "committee", "shipping", "budget", "council", "survey", "district", "review",
            "maintenance", "quarterly", "schedule", "proposal", "agreement", "tonnage", "dredging", "pilot",
            "warehouse", "customs", "inspection", "ledger", "revenue", "vessel", "berth", "crane", "tide",
        };
        constexpr int count = sizeof vocabulary / sizeof vocabulary[0];
        QStringList parts;
        for (int i = 0; i < words; ++i) {
            // A linear congruential step that wraps modulo 2^32. The word is taken from the high
            // bits because the low bits of such a generator repeat with short periods.
            m_state = m_state * 1103515245u + 12345u;
            parts << QString::fromLatin1(vocabulary[(m_state >> 16) % count]);
        }
        return parts.join(QLatin1Char(' '));
    }

private:
    quint32 m_state = 20240229u;
};

// Body text as a word processor lays it out: a heading, 46 lines of 11-point text, a page number.
void drawTextPage(QPainter& painter, ProseGenerator& prose, int pageNumber, double scale)
{
    // Coordinates are points times `scale`, so one layout serves a 72-unit PDF page (scale 1) and
    // a bitmap at any dpi (scale dpi/72).
    QFont heading(QStringLiteral("DejaVu Serif"));
    heading.setPixelSize(qRound(18 * scale));
    heading.setBold(true);
    painter.setFont(heading);
    painter.drawText(QPointF(72 * scale, 80 * scale), QStringLiteral("Section %1: harbour operations").arg(pageNumber));
    QFont body(QStringLiteral("DejaVu Serif"));
    body.setPixelSize(qRound(11 * scale));
    painter.setFont(body);
    for (int line = 0; line < 46; ++line) {
        QString text = prose.line(12);
        if (line % 15 == 7)
            text += QStringLiteral(" harbour");
        painter.drawText(QPointF(72 * scale, (110 + line * 13.5) * scale), text);
    }
    painter.drawText(QPointF(300 * scale, 760 * scale), QString::number(pageNumber));
}

QByteArray textDocument(int pages)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // Resolution 72 and zero margins put the painter origin at the page corner in point units,
    // matching drawTextPage's coordinates.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(letter, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QStringLiteral("Benchmark text document"));
    QPainter painter(&writer);
    ProseGenerator prose;
    for (int page = 0; page < pages; ++page) {
        // The writer already holds the first page, so a new page is opened only before the second
        // and later ones.
        if (page > 0)
            writer.newPage();
        drawTextPage(painter, prose, page + 1, 1.0);
    }
    painter.end();
    return bytes;
}

// How a scanner draws a text page: its resolution, paper and ink, the amplitude of its sensor noise
// (which is what makes real scans compress poorly) and the JPEG quality it stores.
struct ScanLook {
    double dpi;
    QImage::Format format; // Grayscale8 or RGB888
    QColor paper;
    QColor ink;
    quint32 noiseSeed;
    int noise; // each byte moves by up to this much either way
    int jpegQuality;
    bool photograph; // a coloured picture beside the text
};

QByteArray scanDocument(int pages, const ScanLook& look)
{
    // At 150 dpi the scale is about 2.083, giving a 1275 by 1650 pixel page; at 300 dpi about
    // 4.167, giving 2550 by 3300.
    const double scale = look.dpi / 72.0;
    const int channels = look.format == QImage::Format_RGB888 ? 3 : 1;
    ProseGenerator prose;
    PDFDocument document;
    quint32 noise = look.noiseSeed;
    for (int page = 0; page < pages; ++page) {
        QImage scan(qRound(letter.width() * scale), qRound(letter.height() * scale), look.format);
        scan.fill(look.paper);
        {
            // The painter lives only in this block, so all drawing has ended before the pixel
            // bytes are edited below.
            QPainter painter(&scan);
            painter.setRenderHint(QPainter::Antialiasing);
            // A scanner never lays the sheet quite straight.
            painter.translate(scan.width() / 2.0, scan.height() / 2.0);
            // Rotates about the page centre by -0.5, -0.25, 0, 0.25 or 0.5 degrees, cycling every
            // five pages.
            painter.rotate(((page % 5) - 2) * 0.25);
            painter.translate(-scan.width() / 2.0, -scan.height() / 2.0);
            if (look.photograph) {
                const QRectF photo(340 * scale, 470 * scale, 200 * scale, 150 * scale);
                QLinearGradient sky(photo.topLeft(), photo.bottomRight());
                sky.setColorAt(0, QColor::fromHsv((page * 37) % 360, 120, 220));
                sky.setColorAt(1, QColor::fromHsv((page * 37 + 140) % 360, 200, 90));
                painter.fillRect(photo, sky);
            }
            painter.setPen(look.ink);
            drawTextPage(painter, prose, page + 1, scale);
        }
        for (int y = 0; y < scan.height(); ++y) {
            uchar* line = scan.scanLine(y);
            for (int x = 0; x < scan.width() * channels; ++x) {
                noise = noise * 1664525u + 1013904223u;
                // The top byte modulo 2n+1, minus n, gives an offset in [-n, n]; with noise 6 a
                // byte of 200 becomes 194 to 206, clamped to 0..255.
                line[x] = static_cast<uchar>(
                    std::clamp(int(line[x]) + int((noise >> 24) % (2 * look.noise + 1)) - look.noise, 0, 255));
            }
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        scan.save(&buffer, "JPEG", look.jpegQuality);
        document.insertImagePage(page, jpeg, letter);
    }
    return document.dataRepresentation();
}

// Greyscale text pages at 150 dpi.
QByteArray scannedDocument(int pages)
{
    // Fields follow ScanLook's order: 150 dpi grey, off-white paper, near-black ink, seed 7, noise
    // ±6, JPEG quality 75, no photograph.
    return scanDocument(pages, {150, QImage::Format_Grayscale8, QColor(244, 242, 236), QColor(30, 30, 30), 7u, 6, 75, false});
}

// Colour scans at 300 dpi as a copier makes them, each page near 2 MB of JPEG: a tinted sheet, body
// text and a photograph.
QByteArray colourScanDocument(int pages)
{
    return scanDocument(pages, {300, QImage::Format_RGB888, QColor(246, 241, 228), QColor(24, 32, 70), 11u, 7, 87, true});
}

QByteArray thousandTextPages()
{
    const auto document = PDFDocument::openFile(fixturePath(Fixture::text500));
    const auto second = PDFDocument::openFile(fixturePath(Fixture::text500));
    // Inserting at pageCount appends, so the first copy's 500 pages are followed by the second's.
    document->insertPages(*second, document->pageCount());
    return document->dataRepresentation();
}

QByteArray annotatedDocument(int pages)
{
    auto document = PDFDocument::fromData(textDocument(pages));
    for (int index = 0; index < pages; ++index) {
        PDFPage page = document->pageAtIndex(index);
        for (int k = 0; k < 10; ++k) {
            // Ten rows from top to bottom: k = 0 gives a box from y 660 to 700, k = 9 one from 102
            // to 142; x shifts by 0, 20 or 40.
            const double y = 700 - k * 62;
            const QRectF box(72 + (k % 3) * 20, y - 40, 220, 40);
            static const QString kinds[] = {PDFAnnotationSubtype::highlight, PDFAnnotationSubtype::square,
                                            PDFAnnotationSubtype::freeText,  PDFAnnotationSubtype::ink,
                                            PDFAnnotationSubtype::line,      PDFAnnotationSubtype::circle,
                                            PDFAnnotationSubtype::underline, PDFAnnotationSubtype::text,
                                            PDFAnnotationSubtype::strikeOut, PDFAnnotationSubtype::square};
            const QString& kind = kinds[k];
            // A text annotation gets a 20 by 20 box at the row's corner; every other kind takes
            // the full 220 by 40 box.
            PDFAnnotation annotation(kind == PDFAnnotationSubtype::text ? QRectF(box.topLeft(), QSizeF(20, 20)) : box, kind);
            annotation.setColor(QColor::fromHsv((k * 36) % 360, 200, 220));
            annotation.setUserName(QStringLiteral("Reviewer"));
            annotation.setContents(QStringLiteral("Comment %1 on page %2").arg(k + 1).arg(index + 1));
            page.addAnnotation(annotation);
            if (kind == PDFAnnotationSubtype::highlight || kind == PDFAnnotationSubtype::underline
                || kind == PDFAnnotationSubtype::strikeOut) {
                annotation.setQuadrilateralPoints({QPointF(0, 14), QPointF(220, 14), QPointF(0, 0), QPointF(220, 0)});
            } else if (kind == PDFAnnotationSubtype::ink) {
                std::vector<QPointF> stroke;
                // 41 points, x from 0 to 220 in steps of 5.5, y = 20 ± 15, so the stroke stays
                // within 220 by 40.
                for (int i = 0; i <= 40; ++i)
                    stroke.emplace_back(i * 5.5, 20 + 15 * std::sin(i / 3.0));
                annotation.addInkPath(stroke);
                annotation.setBorderWidth(2);
            } else if (kind == PDFAnnotationSubtype::line) {
                annotation.setLinePoints(QPointF(0, 0), QPointF(220, 40));
                annotation.setLineStyles(PDFLineStyle::none, PDFLineStyle::closedArrow);
            } else if (kind == PDFAnnotationSubtype::freeText) {
                annotation.setFont(QStringLiteral("Helv"), 12);
                annotation.setFontColor(Qt::black);
            } else if (kind == PDFAnnotationSubtype::square || kind == PDFAnnotationSubtype::circle) {
                annotation.setBorderWidth(1.5);
            }
        }
    }
    return document->dataRepresentation();
}

struct FixtureInfo {
    const char* name;
    int pages;
};

FixtureInfo info(Fixture fixture)
{
    switch (fixture) {
    case Fixture::text500:
        return {"text500", 500};
    case Fixture::scanned50:
        return {"scanned50", 50};
    case Fixture::annotated20:
        return {"annotated20", 20};
    case Fixture::colourScan100:
        // This fixture's name differs from its enum value: file names and fixtureNamed use
        // "scan100".
        return {"scan100", 100};
    case Fixture::text1000:
        return {"text1000", 1000};
    }
    return {"unknown", 0};
}

} // namespace

const char* fixtureName(Fixture fixture)
{
    return info(fixture).name;
}

std::optional<Fixture> fixtureNamed(const QString& name)
{
    for (Fixture fixture : {Fixture::text500, Fixture::scanned50, Fixture::annotated20, Fixture::colourScan100, Fixture::text1000}) {
        if (name == QLatin1String(fixtureName(fixture)))
            return fixture;
    }
    return std::nullopt;
}

int fixturePageCount(Fixture fixture)
{
    return info(fixture).pages;
}

QString fixturePath(Fixture fixture)
{
    const FixtureInfo fixtureInfo = info(fixture);
    // For example, text500 at fixtureVersion 1 gives text500-v1.pdf. Bumping the version changes
    // the name, so older files are passed over, not reused.
    const QString path = QDir(fixtureFolder())
                             .filePath(QStringLiteral("%1-v%2.pdf").arg(QString::fromLatin1(fixtureInfo.name)).arg(fixtureVersion));
    if (QFileInfo::exists(path))
        return path;
    QDir().mkpath(fixtureFolder());
    std::fprintf(stderr, "Generating %s ...\n", qPrintable(path));
    QByteArray bytes;
    switch (fixture) {
    case Fixture::text500:
        bytes = textDocument(fixtureInfo.pages);
        break;
    case Fixture::scanned50:
        bytes = scannedDocument(fixtureInfo.pages);
        break;
    case Fixture::annotated20:
        bytes = annotatedDocument(fixtureInfo.pages);
        break;
    case Fixture::colourScan100:
        bytes = colourScanDocument(fixtureInfo.pages);
        break;
    case Fixture::text1000:
        bytes = thousandTextPages();
        break;
    }
    // QSaveFile writes to a temporary file and renames it on commit, so a failed generation leaves
    // no partial file under the final name.
    QSaveFile file(path);
    // Empty output counts as failure, and any failure ends the process instead of letting
    // benchmarks run without the fixture.
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "Cannot write the benchmark fixture %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

QByteArray thousandPageData()
{
    // A function-local static, so the file is read once, on the first call, and kept for the
    // process; if the open fails, the empty array is kept.
    static const QByteArray bytes = [] {
        QFile file(fixturePath(Fixture::text1000));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return bytes;
}

} // namespace trelk::bench
