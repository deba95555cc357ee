/*
 * Turns a PDF into the text a reader could recover from it, by running pdftotext, qpdf or mutool
 * through runTool and passing pictures to the OCR engine. The two OCR paths over many images work
 * the same way. Each writes into a QTemporaryDir that lives only for the call. It then lists the
 * files produced in name order, skips any QImage cannot load, and joins the recognised text with a
 * newline after each image. recognisedContentStreamText runs two mutool steps in order, a script
 * that builds a new PDF and then a render of that PDF, and stops after the first if it fails.
 */
#include "Support/OutputSearch.h"

#include "Engine/VisionOCREngine.h"
#include "Support/PageImages.h"
#include "Support/TestPDFs.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>

namespace trelk::test {

QString extractedText(const QString& pdfPath, int pageNumber)
{
    QStringList arguments;
    // Only a positive page number adds -f and -l, both with the same value, so page 2 passes "-f 2
    // -l 2"; the default 0, or any negative number, leaves the whole file.
    if (pageNumber > 0)
        arguments << QStringLiteral("-f") << QString::number(pageNumber) << QStringLiteral("-l") << QString::number(pageNumber);
    // The output file "-" makes pdftotext write to standard output, which is what runTool hands
    // back.
    return runTool(QStringLiteral("pdftotext"), arguments << pdfPath << QStringLiteral("-"));
}

QString rawObjects(const QString& pdfPath)
{
    return runTool(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), pdfPath, QStringLiteral("-")});
}

QString recognisedImageText(const QString& pdfPath)
{
    QTemporaryDir folder;
    // mutool extract writes into the current directory, so the shell changes into the temporary
    // folder first; the tool's own messages are thrown away and only the files it leaves behind
    // count.
    runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd '%1' && mutool extract '%2' >/dev/null 2>&1").arg(folder.path(), pdfPath)});
    QString all;
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.pnm"),
                                                            QStringLiteral("*.pam"), QStringLiteral("*.tif")},
                                                           QDir::Files, QDir::Name);
    // Name order keeps the recognised text in the same sequence on every run.
    for (const QString& file : files) {
        const QImage image(folder.filePath(file));
        if (!image.isNull())
            all += VisionOCREngine::recognizeText(image) + QLatin1Char('\n');
    }
    return all;
}

namespace {

// mutool's JavaScript: every content stream of the file (argument 1) as a form on a page of its
// own, with a bounding box far beyond the page, written to argument 2 without the file's own pages.
const char* const contentStreamsAlone = R"(
var doc = new PDFDocument(scriptArgs[0]);
var originalPages = doc.countPages();
var unbounded = [-5000, -5000, 5000, 5000];
function drawAlone(content, resources, matrix) {
    var form = doc.addStream(content, {Type: "XObject", Subtype: "Form", BBox: unbounded, Matrix: matrix, Resources: resources || {}});
    doc.insertPage(-1, doc.addPage([0, 0, 612, 792], 0, {XObject: {Alone: form}}, "/Alone Do"));
}
var count = doc.countObjects();
for (var n = 1; n < count; ++n) {
    var obj = doc.newIndirect(n, 0);
    if (obj.isStream()) {
        if (obj.get("Subtype") == "Form")
            drawAlone(obj.readStream(), obj.get("Resources"), obj.get("Matrix") || [1, 0, 0, 1, 0, 0]);
        else if (obj.get("PatternType") == 1)
            drawAlone(obj.readStream(), obj.get("Resources"), [1, 0, 0, 1, 0, 0]);
    } else if (obj.isDictionary() && obj.get("Subtype") == "Type3") {
        var m = obj.get("FontMatrix");
        var matrix = [m.get(0) * 1000, m.get(1) * 1000, m.get(2) * 1000, m.get(3) * 1000, m.get(4) * 1000, m.get(5) * 1000];
        obj.get("CharProcs").forEach(function (name, glyph) { drawAlone(glyph.readStream(), obj.get("Resources"), matrix); });
    }
}
for (var i = 0; i < originalPages; ++i)
    doc.deletePage(0);
doc.save(scriptArgs[1], "");
)";

} // namespace

QString recognisedContentStreamText(const QString& pdfPath)
{
    QTemporaryDir folder;
    // The script takes the input PDF as its first argument and the output path as its second. It
    // walks only the objects that existed before it started and appends one page per form, tiling
    // pattern or Type 3 glyph. It then deletes as many leading pages as the file had, which are
    // the original ones because the new pages went after them. A FontMatrix of [0.001 0 0 0.001 0
    // 0] becomes [1 0 0 1 0 0], one glyph unit per point.
    const QString script = writeFile(folder.filePath(QStringLiteral("alone.js")), contentStreamsAlone);
    const QString alone = folder.filePath(QStringLiteral("alone.pdf"));
    int exitCode = -1;
    runTool(QStringLiteral("mutool"), {QStringLiteral("run"), script, pdfPath, alone}, &exitCode);
    // A failed script gives a null string, while success starts from an empty but non-null one
    // below, so callers can tell a mutool failure from a file with no text in its streams.
    if (exitCode != 0)
        return {};
    // The %d in the output name gives one PNG per page of the new file, stream1.png onwards, at
    // 100 dpi.
    runTool(QStringLiteral("mutool"), {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("100"),
                                       QStringLiteral("-o"), folder.filePath(QStringLiteral("stream%d.png")), alone});
    QString all = QStringLiteral("");
    const QStringList files = QDir(folder.path()).entryList({QStringLiteral("stream*.png")}, QDir::Files, QDir::Name);
    for (const QString& file : files) {
        const QImage image(folder.filePath(file));
        if (!image.isNull())
            all += VisionOCREngine::recognizeText(image) + QLatin1Char('\n');
    }
    return all;
}

QString recognisedPageText(const QString& pdfPath, int pageNumber, int dpi)
{
    const QImage page = renderWithMuTool(pdfPath, pageNumber, dpi);
    // A page mutool could not render yields a null string rather than OCR of an empty image.
    return page.isNull() ? QString() : VisionOCREngine::recognizeText(page);
}

} // namespace trelk::test
