#include "BenchFixtures.h"

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFDocument.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>
#include <cstdlib>

namespace trelk::bench {

namespace {

// Bump when a generator changes, so that cached files are made again.
constexpr int fixtureVersion = 1;

const QSizeF letter(612, 792);

QString fixtureFolder()
{
    const QByteArray fromEnvironment = qgetenv("TRELK_BENCH_FIXTURES");
    return fromEnvironment.isEmpty() ? QStringLiteral(TRELK_BENCH_FIXTURE_DIR) : QString::fromLocal8Bit(fromEnvironment);
}

// Deterministic prose: the same words in the same places on every run.
class ProseGenerator {
public:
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
    writer.setResolution(72);
    writer.setPageSize(QPageSize(letter, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(QStringLiteral("Benchmark text document"));
    QPainter painter(&writer);
    ProseGenerator prose;
    for (int page = 0; page < pages; ++page) {
        if (page > 0)
            writer.newPage();
        drawTextPage(painter, prose, page + 1, 1.0);
    }
    painter.end();
    return bytes;
}

QByteArray scannedDocument(int pages)
{
    constexpr double dpi = 150;
    const double scale = dpi / 72.0;
    ProseGenerator prose;
    PDFDocument document;
    quint32 noise = 7u;
    for (int page = 0; page < pages; ++page) {
        QImage scan(qRound(letter.width() * scale), qRound(letter.height() * scale), QImage::Format_Grayscale8);
        scan.fill(QColor(244, 242, 236));
        {
            QPainter painter(&scan);
            painter.setRenderHint(QPainter::Antialiasing);
            // A scanner never lays the sheet quite straight.
            painter.translate(scan.width() / 2.0, scan.height() / 2.0);
            painter.rotate(((page % 5) - 2) * 0.25);
            painter.translate(-scan.width() / 2.0, -scan.height() / 2.0);
            painter.setPen(QColor(30, 30, 30));
            drawTextPage(painter, prose, page + 1, scale);
        }
        // Paper grain and sensor noise, which is what makes real scans compress poorly.
        for (int y = 0; y < scan.height(); ++y) {
            uchar* line = scan.scanLine(y);
            for (int x = 0; x < scan.width(); ++x) {
                noise = noise * 1664525u + 1013904223u;
                line[x] = static_cast<uchar>(std::clamp(int(line[x]) + int((noise >> 24) % 13) - 6, 0, 255));
            }
        }
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        scan.save(&buffer, "JPEG", 75);
        document.insertImagePage(page, jpeg, letter);
    }
    return document.dataRepresentation();
}

QByteArray annotatedDocument(int pages)
{
    auto document = PDFDocument::fromData(textDocument(pages));
    for (int index = 0; index < pages; ++index) {
        PDFPage page = document->pageAtIndex(index);
        for (int k = 0; k < 10; ++k) {
            const double y = 700 - k * 62;
            const QRectF box(72 + (k % 3) * 20, y - 40, 220, 40);
            static const QString kinds[] = {PDFAnnotationSubtype::highlight, PDFAnnotationSubtype::square,
                                            PDFAnnotationSubtype::freeText,  PDFAnnotationSubtype::ink,
                                            PDFAnnotationSubtype::line,      PDFAnnotationSubtype::circle,
                                            PDFAnnotationSubtype::underline, PDFAnnotationSubtype::text,
                                            PDFAnnotationSubtype::strikeOut, PDFAnnotationSubtype::square};
            const QString& kind = kinds[k];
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
    }
    return {"unknown", 0};
}

} // namespace

const char* fixtureName(Fixture fixture)
{
    return info(fixture).name;
}

int fixturePageCount(Fixture fixture)
{
    return info(fixture).pages;
}

QString fixturePath(Fixture fixture)
{
    const FixtureInfo fixtureInfo = info(fixture);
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
    }
    QSaveFile file(path);
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        std::fprintf(stderr, "Cannot write the benchmark fixture %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

QByteArray thousandPageData()
{
    static const QByteArray bytes = [] {
        const auto document = PDFDocument::open(fixturePath(Fixture::text500));
        const auto second = PDFDocument::open(fixturePath(Fixture::text500));
        document->insertPages(*second, document->pageCount());
        return document->dataRepresentation();
    }();
    return bytes;
}

} // namespace trelk::bench
