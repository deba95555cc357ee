/*
 * Hand-assembles small PDFs whose "n 0 R" references count on each object's place in the list
 * handed to assemblePDF, as the numbered notes in crossReferencedPDF spell out. The helpers line
 * and page keep the repeated text operators and page dictionary in one place. The rest reads a
 * saved file back through qpdf. QpdfObjects parses `qpdf --json=2` once in its constructor and
 * answers every later query from the stored object map and page list. qdfBytes gives the file's
 * uncompressed bytes for plain searching.
 */
#include "Support/PageContextPDFs.h"

#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace trelk::test {

namespace {

const QByteArray helvetica = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";

QByteArray line(const QByteArray& text, int y)
{
    // line("Page 1", 700) gives "BT /F1 24 Tf 72 700 Td (Page 1) Tj ET": 24-point /F1 at x = 72 on
    // the given baseline.
    return "BT /F1 24 Tf 72 " + QByteArray::number(y) + " Td (" + text + ") Tj ET\n";
}

// A letter page in the tree 2 0 R using font 1 as /F1 from object `font`.
QByteArray page(int contents, int font, const QByteArray& more = {})
{
    // `more` lands inside the dictionary just before its closing >>, so page(7, 9, "/Annots
    // [...]") gives a page whose /F1 is 9 0 R and whose /Contents is 7 0 R, followed by that
    // /Annots.
    return "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 " + QByteArray::number(font)
        + " 0 R >> >> /Contents " + QByteArray::number(contents) + " 0 R " + more + " >>";
}

} // namespace

QByteArray junkAnnotationsPDF()
{
    // Objects: 1 catalog, 2 tree, 3 to 5 pages, 6 to 8 contents, 9 font, 10 the square annotation,
    // 11 the bare number 42. Page 2 refers to 99 0 R, past the last object, and page 3's 11 0 R
    // resolves to a number, not a dictionary.
    return assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        page(6, 9),
        page(7, 9, "/Annots [null 42 99 0 R 10 0 R (text)]"),
        page(8, 9, "/Annots [11 0 R null]"),
        streamObject({}, line("Page 1", 700)),
        streamObject({}, line("Page 2", 700)),
        streamObject({}, line("Page 3", 700)),
        helvetica,
        "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 0 0] /NM (square) >>",
        "42",
    });
}

QByteArray notesWithRepliesPDF()
{
    // Objects: 3 the page, 4 its contents, 5 font, 6 the note and 7 its popup, 8 the reply and 9
    // its popup. Each popup's /Parent points back to its annotation, and the reply's /IRT points
    // to 6.
    return assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page(4, 5, "/Annots [6 0 R 7 0 R 8 0 R 9 0 R]"),
        streamObject({}, line("Notes page", 700)),
        helvetica,
        "<< /Type /Annot /Subtype /Text /Rect [100 600 120 620] /Contents (Question) /NM (question) /P 3 0 R /Popup 7 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [130 550 330 650] /P 3 0 R /Parent 6 0 R >>",
        "<< /Type /Annot /Subtype /Text /Rect [100 560 120 580] /Contents (Answer) /NM (answer) /P 3 0 R /IRT 6 0 R /RT /R "
        "/Popup 9 0 R >>",
        "<< /Type /Annot /Subtype /Popup /Rect [130 450 330 540] /P 3 0 R /Parent 8 0 R >>",
    });
}

QByteArray layeredPDF(const QByteArray& prefix)
{
    // Each layer's text runs inside a marked-content span keyed by the page's /Properties names
    // /Shown (object 5) and /Hidden (object 6). The hidden span's box, 72 300 200 100 re f, uses
    // the same numbers as layeredHiddenBox.
    const QByteArray content = line("Always", 700) + "/OC /Shown BDC " + line(prefix + " on", 600)
        + "EMC /OC /Hidden BDC 0 g 72 300 200 100 re f " + line(prefix + " secret", 500) + "EMC";
    return assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << /OCGs [5 0 R 6 0 R] /D << /Name (Default) /Order [[(" + prefix
            + " Layers) 5 0 R 6 0 R]] /OFF [6 0 R] /RBGroups [[5 0 R 6 0 R]] >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> /Properties << /Shown "
        "5 0 R /Hidden 6 0 R >> >> /Contents 4 0 R >>",
        streamObject({}, content),
        "<< /Type /OCG /Name (" + prefix + " Shown) >>",
        "<< /Type /OCG /Name (" + prefix + " Hidden) >>",
        helvetica,
    });
}

QByteArray layerPairPDF(LayerPair pair)
{
    const bool twins = pair != LayerPair::distinct;
    // For twinsOnNamesTheSecond the /OCGs list starts with 6, the hidden layer, and everything is
    // off except the /ON entry 5. The other two cases list 5 first and switch off only 6. In all
    // three, object 5 is the layer that is on.
    const QByteArray properties = pair == LayerPair::twinsOnNamesTheSecond
        ? "/OCGs [6 0 R 5 0 R] /D << /BaseState /OFF /ON [5 0 R] /Order [5 0 R 6 0 R] >>"
        : "/OCGs [5 0 R 6 0 R] /D << /OFF [6 0 R] /Order [5 0 R 6 0 R] >>";
    // The box coordinates match layerPairShownBox (72 500) and layerPairHiddenBox (72 300); "Twin
    // secret" sits at y 250, inside the hidden span.
    const QByteArray content = line("Always", 700) + "/OC /Shown BDC 0 g 72 500 200 100 re f EMC /OC /Hidden BDC 0 g 72 300 200 100 re f "
        + line("Twin secret", 250) + "EMC";
    return assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R /OCProperties << " + properties + " >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 7 0 R >> /Properties << /Shown "
        "5 0 R /Hidden 6 0 R >> >> /Contents 4 0 R >>",
        streamObject({}, content),
        twins ? "<< /Type /OCG /Name (Notes) >>" : "<< /Type /OCG /Name (Notes Shown) >>",
        twins ? "<< /Type /OCG /Name (Notes) >>" : "<< /Type /OCG /Name (Notes Hidden) >>",
        helvetica,
    });
}

QByteArray formPDF(const QByteArray& name)
{
    // Appearance streams for the check box's /Yes and /Off states: a filled square inside a 20 by
    // 20 box, and an empty stream.
    const QByteArray checked = streamObject("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "0 g 4 4 12 12 re f");
    const QByteArray unchecked = streamObject("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "");
    // Objects: 5 the field "person", whose kid 6, "name", has the single widget 7; 8 the check
    // box, field and widget in one; 9 Helvetica, used as /Helv; 10 and 11 the appearances. /Fields
    // lists only the top-level 5 and 8, while the page's /Annots holds the widgets 7 and 8. /F 4
    // is the Print flag.
    return assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R 8 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 9 0 R "
        ">> >> /NeedAppearances true >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        page(4, 9, "/Annots [7 0 R 8 0 R]"),
        streamObject({}, line("Form page", 700)),
        "<< /T (person) /Kids [6 0 R] >>",
        "<< /FT /Tx /T (name) /V (" + name + ") /Parent 5 0 R /Kids [7 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /Parent 6 0 R /P 3 0 R /Rect [100 500 300 520] /F 4 >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /P 3 0 R /Rect [100 400 120 420] /F 4 "
        "/AP << /N << /Yes 10 0 R /Off 11 0 R >> >> >>",
        helvetica,
        checked,
        unchecked,
    });
}

QByteArray crossReferencedPDF()
{
    const QByteArray widget = "<< /Type /Annot /Subtype /Widget /F 4 ";
    return assemblePDF({
        // 1: catalog, 2: page tree, 3 to 5: pages
        "<< /Type /Catalog /Pages 2 0 R /Names << /Dests 14 0 R >> /Dests << /Old [4 0 R /Fit] /Keep [5 0 R /Fit] >> "
        "/OpenAction [4 0 R /Fit] /StructTreeRoot 16 0 R /MarkInfo << /Marked true >> /AcroForm << /Fields [24 0 R 25 0 R "
        "29 0 R] /DA (/Helv 12 Tf 0 g) /DR << /Font << /Helv 9 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>",
        page(6, 9, "/StructParents 0 /Annots [10 0 R 11 0 R 12 0 R 13 0 R]"),
        page(7, 9, "/StructParents 1 /Annots [26 0 R 27 0 R]"),
        page(8, 9, "/StructParents 2 /Annots [28 0 R 29 0 R]"),
        // 6 to 8: contents, 9: font
        streamObject({}, "/P << /MCID 0 >> BDC " + line("Page 1", 700) + "EMC /P << /MCID 1 >> BDC " + line("Section start", 650)
                             + "EMC"),
        streamObject({}, "/P << /MCID 0 >> BDC " + line("Page 2", 700) + "EMC /P << /MCID 1 >> BDC "
                             + line(crossReferencedMarker, 650) + "EMC"),
        streamObject({}, "/P << /MCID 0 >> BDC " + line("Page 3", 700) + "EMC"),
        helvetica,
        // 10 to 13: links on page 1
        "<< /Type /Annot /Subtype /Link /Rect [72 100 172 120] /Border [0 0 0] /Dest [4 0 R /Fit] >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 130 172 150] /Border [0 0 0] /A << /S /GoTo /D [4 0 R /XYZ 0 792 0] >> >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 160 172 180] /Border [0 0 0] /Dest (chapter2) >>",
        "<< /Type /Annot /Subtype /Link /Rect [72 190 172 210] /Border [0 0 0] /Dest [5 0 R /Fit] >>",
        // 14, 15: the /Dests name tree
        "<< /Kids [15 0 R] >>",
        "<< /Limits [(chapter2) (chapter3)] /Names [(chapter2) [4 0 R /Fit] (chapter3) << /D [5 0 R /Fit] >>] >>",
        // 16 to 23: the structure tree
        "<< /Type /StructTreeRoot /K 17 0 R /ParentTree 22 0 R /ParentTreeNextKey 4 >>",
        "<< /Type /StructElem /S /Document /P 16 0 R /K [18 0 R 19 0 R 20 0 R 21 0 R 23 0 R] >>",
        "<< /Type /StructElem /S /P /P 17 0 R /Pg 3 0 R /K 0 >>",
        "<< /Type /StructElem /S /Sect /P 17 0 R /Pg 3 0 R /K [1 << /Type /MCR /Pg 4 0 R /MCID 1 >>] >>",
        "<< /Type /StructElem /S /P /P 17 0 R /Pg 4 0 R /K 0 >>",
        "<< /Type /StructElem /S /P /P 17 0 R /Pg 5 0 R /K 0 >>",
        "<< /Nums [0 [18 0 R 19 0 R] 1 [20 0 R 19 0 R] 2 [21 0 R] 3 23 0 R] >>",
        "<< /Type /StructElem /S /Form /P 17 0 R /Pg 4 0 R /K << /Type /OBJR /Obj 26 0 R >> >>",
        // 24 to 29: form fields and their widgets
        "<< /FT /Tx /T (onDeleted) /V (gone) /Kids [26 0 R] >>",
        "<< /FT /Tx /T (both) /V (twice) /Kids [27 0 R 28 0 R] >>",
        widget + "/Parent 24 0 R /P 4 0 R /Rect [72 500 272 520] /StructParent 3 >>",
        widget + "/Parent 25 0 R /P 4 0 R /Rect [72 450 272 470] >>",
        widget + "/Parent 25 0 R /P 5 0 R /Rect [72 450 272 470] >>",
        widget + "/FT /Tx /T (onKept) /V (stays) /P 5 0 R /Rect [72 500 272 520] >>",
    });
}

QpdfObjects::QpdfObjects(const QString& path)
{
    // If the output does not parse, both members stay empty and every later lookup finds nothing.
    const QString json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json=2"), path});
    const QJsonObject root = QJsonDocument::fromJson(json.toUtf8()).object();
    // In qpdf's version 2 JSON the "qpdf" array holds a header first and the object map second,
    // keyed "obj:n g R", with the trailer under "trailer".
    m_objects = root.value(QStringLiteral("qpdf")).toArray().at(1).toObject();
    for (const QJsonValue& entry : root.value(QStringLiteral("pages")).toArray())
        m_pages.append(entry.toObject().value(QStringLiteral("object")).toString());
}

QJsonObject QpdfObjects::trailer() const
{
    return m_objects.value(QStringLiteral("trailer")).toObject().value(QStringLiteral("value")).toObject();
}

QJsonObject QpdfObjects::catalog() const
{
    // The trailer's /Root is a reference string, so resolve turns it into the catalog dictionary;
    // a file without /Root yields an empty object.
    return resolve(trailer().value(QStringLiteral("/Root"))).toObject();
}

QJsonValue QpdfObjects::resolve(const QJsonValue& value) const
{
    const QString text = value.toString();
    // Only a JSON string ending in " R" counts as a reference. Numbers, arrays, dictionaries and
    // other strings come back unchanged, and a reference to an absent object gives an undefined
    // value.
    if (!value.isString() || !text.endsWith(QLatin1String(" R")))
        return value;
    const QJsonObject object = m_objects.value(QStringLiteral("obj:") + text).toObject();
    // A stream's dictionary stands under "stream", any other value under "value".
    if (object.contains(QStringLiteral("stream")))
        return object.value(QStringLiteral("stream")).toObject().value(QStringLiteral("dict"));
    return object.value(QStringLiteral("value"));
}

QStringList QpdfObjects::pages() const
{
    return m_pages;
}

int QpdfObjects::objectsOfType(const QString& type) const
{
    int count = 0;
    for (auto it = m_objects.constBegin(); it != m_objects.constEnd(); ++it) {
        // Only "obj:" keys and their "value" branch are read, so stream objects, whose
        // dictionaries sit under "stream", are never counted; the type must carry its slash, as in
        // "/Page".
        if (it.key().startsWith(QLatin1String("obj:"))
            && it.value().toObject().value(QStringLiteral("value")).toObject().value(QStringLiteral("/Type")).toString() == type)
            ++count;
    }
    return count;
}

QString QpdfObjects::text(const QJsonValue& value)
{
    const QString written = value.toString();
    // After its prefix, "u:" text is returned as it stands, while "b:" hex is read byte by byte as
    // Latin-1, so "b:414243" gives "ABC". Anything else, such as a name, comes back unchanged.
    if (written.startsWith(QLatin1String("u:")))
        return written.mid(2);
    if (written.startsWith(QLatin1String("b:")))
        return QString::fromLatin1(QByteArray::fromHex(written.mid(2).toLatin1()));
    return written;
}

QByteArray qdfBytes(const QString& path)
{
    // QProcess is used directly so the output stays raw bytes instead of decoded text; the wait is
    // capped at 120 seconds, and whatever qpdf has written by then is returned.
    QProcess process;
    process.start(QStringLiteral("qpdf"), {QStringLiteral("--qdf"), QStringLiteral("--object-streams=disable"), path, QStringLiteral("-")});
    process.waitForFinished(120000);
    return process.readAllStandardOutput();
}

} // namespace trelk::test
