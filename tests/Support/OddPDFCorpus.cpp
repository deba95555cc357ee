/*
 * Builds each corpus file by hand with assemblePDF, so every cross reference is written out
 * literally. onePage and letter fix the numbering at catalog 1, page tree 2, page 3 and content 4,
 * with extra objects numbered from 5; pagesWith puts the shared content at 3 and the pages from 4.
 * The literal references in each case, such as "/Annots [5 0 R]", rely on that layout. Each case's
 * name becomes its test name.
 */
#include "Support/OddPDFCorpus.h"

#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

namespace trelk::test {

namespace {

const QByteArray catalog = "<< /Type /Catalog /Pages 2 0 R >>";
const QByteArray helvetica = "/Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >>";
// Draws a line of Helvetica text and fills a blue rectangle, so a page shows both text and vector
// ink.
const QByteArray text = "BT /F1 24 Tf 72 700 Td (Hello odd world) Tj ET 0 0 1 rg 100 100 200 100 re f";

// One page whose dictionary gets `entries`; object 3 is the page, object 4 its content.
QByteArray onePage(const QByteArray& entries, const QByteArray& content = text,
                   const std::vector<QByteArray>& moreObjects = {}, const QByteArray& catalogEntries = {})
{
    std::vector<QByteArray> objects{"<< /Type /Catalog /Pages 2 0 R " + catalogEntries + " >>",
                                    "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
                                    "<< /Type /Page /Parent 2 0 R /Resources << " + helvetica + " >> /Contents 4 0 R "
                                        + entries + " >>",
                                    streamObject({}, content)};
    // Extra objects follow the four fixed ones, so the first of them is object 5.
    objects.insert(objects.end(), moreObjects.begin(), moreObjects.end());
    return assemblePDF(objects);
}

QByteArray letter(const QByteArray& entries, const std::vector<QByteArray>& moreObjects = {},
                  const QByteArray& catalogEntries = {})
{
    return onePage("/MediaBox [0 0 612 792] " + entries, text, moreObjects, catalogEntries);
}

// Pages sharing one content stream (object 3), each with its own extra entries.
QByteArray pagesWith(const std::vector<QByteArray>& pageEntries)
{
    // The page tree slot is left empty until the kid list is known: three entries give /Kids [4 0
    // R 5 0 R 6 0 R] and /Count 3.
    std::vector<QByteArray> objects{catalog, {}, streamObject({}, text)};
    QByteArray kids;
    for (size_t i = 0; i < pageEntries.size(); ++i) {
        objects.push_back("<< /Type /Page /Parent 2 0 R /Resources << " + helvetica + " >> /Contents 3 0 R "
                          + pageEntries[i] + " >>");
        kids += QByteArray::number(static_cast<qulonglong>(i + 4)) + " 0 R ";
    }
    objects[1] = "<< /Type /Pages /Count " + QByteArray::number(static_cast<qulonglong>(pageEntries.size())) + " /Kids ["
                 + kids + "] >>";
    return assemblePDF(objects);
}

QByteArray linkAnnotation(const QByteArray& rect, const QByteArray& action)
{
    // A zero-width border keeps the link from drawing a frame.
    return "<< /Type /Annot /Subtype /Link /Rect " + rect + " /Border [0 0 0] " + action + " >>";
}

} // namespace

std::vector<OddPDF> oddPDFCorpus()
{
    std::vector<OddPDF> corpus;
    const auto add = [&](std::string name, QByteArray bytes) { corpus.push_back({std::move(name), std::move(bytes)}); };

    // Page boxes.
    add("MediaBoxOffsetOrigin", onePage("/MediaBox [300 400 912 1192]", "BT /F1 24 Tf 372 1100 Td (Offset) Tj ET"));
    add("MediaBoxNegativeOrigin", onePage("/MediaBox [-306 -396 306 396]", "BT /F1 24 Tf -200 300 Td (Centred) Tj ET"));
    // Corners given top right first, so width and height come out negative unless normalised.
    add("MediaBoxInvertedCorners", onePage("/MediaBox [612 792 0 0]"));
    add("MediaBoxZeroHeight", onePage("/MediaBox [0 0 612 0]"));
    add("MediaBoxNearZero", onePage("/MediaBox [0 0 0.01 0.02]"));
    add("MediaBoxOneByOne", onePage("/MediaBox [0 0 1 1]"));
    add("MediaBox14400", onePage("/MediaBox [0 0 14400 14400]"));
    add("MediaBoxBeyond14400", onePage("/MediaBox [0 0 200000 300000]"));
    add("MediaBoxLongStrip", onePage("/MediaBox [0 0 14400 20]"));
    add("UserUnit", onePage("/MediaBox [0 0 612 792] /UserUnit 10"));
    add("UserUnitTiny", onePage("/MediaBox [0 0 612 792] /UserUnit 0.001"));
    add("CropBoxOutsideMediaBox", letter("/CropBox [1000 1000 1200 1200]"));
    add("CropBoxLargerThanMediaBox", letter("/CropBox [-500 -500 2000 2000]"));
    add("CropBoxInsideOffset", letter("/CropBox [50 60 300 400]"));
    // Rotations beyond the usual four: negative, over 360, not a multiple of 90, and an offset
    // media box with a crop box.
    add("MixedRotations", pagesWith({"/MediaBox [0 0 612 792] /Rotate 90", "/MediaBox [0 0 612 792] /Rotate 180",
                                     "/MediaBox [0 0 612 792] /Rotate 270", "/MediaBox [0 0 612 792] /Rotate -90",
                                     "/MediaBox [0 0 612 792] /Rotate 450", "/MediaBox [0 0 612 792] /Rotate 45",
                                     "/MediaBox [30 40 642 832] /Rotate 90 /CropBox [50 60 400 500]"}));
    // The root node gives the pages their media box, rotation and resources, the middle node gives
    // the crop box, and the second page sets its own /Rotate 0.
    add("InheritedAttributes",
        assemblePDF({catalog,
                     "<< /Type /Pages /Count 2 /Kids [3 0 R] /MediaBox [0 0 400 300] /Rotate 90 /Resources << " + helvetica
                         + " >> >>",
                     "<< /Type /Pages /Parent 2 0 R /Count 2 /Kids [4 0 R 5 0 R] /CropBox [10 10 390 290] >>",
                     "<< /Type /Page /Parent 3 0 R /Contents 6 0 R >>",
                     "<< /Type /Page /Parent 3 0 R /Contents 6 0 R /Rotate 0 >>", streamObject({}, text)}));
    add("ZeroPagesValid", assemblePDF({catalog, "<< /Type /Pages /Count 0 /Kids [] >>"}));
    add("VeryDifferentSizes", pagesWith({"/MediaBox [0 0 10 10]", "/MediaBox [0 0 14400 14400]", "/MediaBox [0 0 612 792]",
                                         "/MediaBox [0 0 14400 30]", "/MediaBox [0 0 30 14400]", "/MediaBox [0 0 0.5 0.5]"}));
    // 4000 pages as direct kids of one page tree node.
    add("FlatTreeOfThousands", pagesWith(std::vector<QByteArray>(4000, "/MediaBox [0 0 612 792]")));

    // Outlines and destinations.
    add("OutlineCycleValidTargets",
        letter({}, {"<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 3 >>",
                    "<< /Title (Loops back) /Parent 5 0 R /Next 7 0 R /First 7 0 R /Last 7 0 R /Count 1 /Dest [3 0 R /Fit] >>",
                    "<< /Title (Child is its parent) /Parent 6 0 R /Next 6 0 R /Prev 6 0 R /First 6 0 R /Last 6 0 R /Count 5 "
                    "/Dest [3 0 R /XYZ 0 792 0] >>"},
               "/Outlines 5 0 R"));
    {
        // A chain of 5000 nested entries.
        std::vector<QByteArray> objects{"<< /Type /Outlines /First 6 0 R /Last 6 0 R /Count 1 >>"};
        const int depth = 5000;
        for (int level = 0; level < depth; ++level) {
            const QByteArray self = QByteArray::number(level + 6);
            const QByteArray parent = QByteArray::number(level == 0 ? 5 : level + 5);
            QByteArray entry = "<< /Title (Level " + QByteArray::number(level) + ") /Parent " + parent + " 0 R /Dest [3 0 R /Fit]";
            if (level + 1 < depth)
                entry += " /First " + QByteArray::number(level + 7) + " 0 R /Last " + QByteArray::number(level + 7)
                         + " 0 R /Count 1";
            objects.push_back(entry + " >>");
            Q_UNUSED(self);
        }
        add("OutlineVeryDeep", letter({}, objects, "/Outlines 5 0 R"));
    }
    // Objects 5 to 7 form the outline and 8 to 10 the links. Object 99 does not exist, the name
    // tree defines only (Other), and the last link aims at coordinates far outside the page.
    add("DanglingDestinations",
        letter("/Annots [8 0 R 9 0 R 10 0 R]",
               {"<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>",
                "<< /Title (To a page that is gone) /Parent 5 0 R /Next 7 0 R /Dest [99 0 R /XYZ 0 0 0] >>",
                "<< /Title (To a name nobody defined) /Parent 5 0 R /Prev 6 0 R /Dest (NoSuchName) >>",
                linkAnnotation("[72 600 300 640]", "/Dest [99 0 R /Fit]"),
                linkAnnotation("[72 500 300 540]", "/Dest /UnknownName"),
                linkAnnotation("[72 400 300 440]", "/A << /S /GoTo /D [3 0 R /XYZ 1e30 -1e30 1e30] >>")},
               "/Outlines 5 0 R /Names << /Dests << /Names [(Other) [3 0 R /Fit]] >> >>"));
    // URIs with script and file schemes, a relative path, malformed and empty text, plus Launch
    // and JavaScript actions; the doubled backslash escapes parentheses inside PDF strings.
    add("OddLinkTargets",
        letter("/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R 11 0 R]",
               {linkAnnotation("[72 700 300 720]", "/A << /S /URI /URI (javascript:alert\\(1\\)) >>"),
                linkAnnotation("[72 650 300 670]", "/A << /S /URI /URI (file:///etc/passwd) >>"),
                linkAnnotation("[72 600 300 620]", "/A << /S /URI /URI (../relative/target.pdf) >>"),
                linkAnnotation("[72 550 300 570]", "/A << /S /URI /URI (http://[::1:bad uri%zz) >>"),
                linkAnnotation("[72 500 300 520]", "/A << /S /URI /URI () >>"),
                linkAnnotation("[72 450 300 470]", "/A << /S /Launch /F (calc.exe) >>"),
                linkAnnotation("[72 400 300 420]", "/A << /S /JavaScript /JS (app.alert\\(1\\)) >>")}));

    // Annotations.
    add("AnnotationRectsAbsurd",
        letter("/Annots [5 0 R 6 0 R 7 0 R 8 0 R 9 0 R]",
               {"<< /Type /Annot /Subtype /Square /Rect [0 0 1e39 1e39] /C [1 0 0] >>",
                "<< /Type /Annot /Subtype /Square /Rect [500 700 100 100] /C [0 1 0] >>",
                "<< /Type /Annot /Subtype /Circle /Rect [-3e38 -3e38 3e38 3e38] /C [0 0 1] >>",
                "<< /Type /Annot /Subtype /FreeText /Rect [100 100 100 100] /Contents (Zero area) /DA (/Helv 12 Tf 0 g) >>",
                "<< /Type /Annot /Subtype /Text /Rect [1e38 1e38 -1e38 -1e38] /Contents (Inverted) >>"}));
    {
        QByteArray annots;
        std::vector<QByteArray> objects;
        const int count = 3000;
        for (int i = 0; i < count; ++i) {
            // A grid 50 annotations wide at 11.5-point steps with 12.5-point rows: i = 51 is at
            // (31.5, 32.5), and the last row, 59, tops out at 766.5 on a 792-point page.
            const double x = 20 + (i % 50) * 11.5;
            const double y = 20 + (i / 50) * 12.5;
            // Annotation i is object i + 5, right after the four fixed objects.
            annots += QByteArray::number(i + 5) + " 0 R ";
            objects.push_back("<< /Type /Annot /Subtype /Square /Rect [" + QByteArray::number(x) + " " + QByteArray::number(y) + " "
                              + QByteArray::number(x + 9) + " " + QByteArray::number(y + 9) + "] /C [1 0 0] >>");
        }
        add("ThousandsOfAnnotations", letter("/Annots [" + annots + "]", objects));
    }
    // The form dictionary is object 5 and its three widgets are objects 6 to 8; none has an /AP
    // appearance entry, so only /V, /AS and the /DA strings describe what they show.
    add("FormFieldsWithoutAppearances",
        letter("/Annots [6 0 R 7 0 R 8 0 R]",
               {"<< /Fields [6 0 R 7 0 R 8 0 R] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv << /Type /Font /Subtype /Type1 "
                "/BaseFont /Helvetica >> >> >> >>",
                "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Value without appearance) /Rect [72 500 300 530] /P 3 0 R >>",
                "<< /Type /Annot /Subtype /Widget /FT /Btn /T (check) /V /Yes /AS /Yes /Rect [72 450 90 468] /P 3 0 R >>",
                "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (choice) /Opt [(One) (Two)] /V (Two) "
                "/Rect [72 400 300 420] /P 3 0 R >>"},
               "/AcroForm 5 0 R"));

    // Text in scripts that run right to left and with combining marks, as a real writer embeds it.
    add("RightToLeftAndCombiningText",
        makeTextPDF({{QStringLiteral("שלום עולם"), QStringLiteral("مرحبا بالعالم"), QStringLiteral("e\u0301e\u0301 a\u0308o\u0308"),
                      QStringLiteral("mixed עברית and English")}}));

    // Content streams.
    // Many operators, each cheap to draw: the size is the point, not the drawing.
    QByteArray dots;
    for (int i = 0; i < 200000; ++i) {
        // x cycles over 570 columns from 20; y moves up one point every 570 dots and wraps after
        // 750 rows: dot 570 sits at (20, 21).
        const QByteArray x = QByteArray::number(20 + i % 570);
        const QByteArray y = QByteArray::number(20 + (i / 570) % 750);
        // Each dot is a stroked half-point line.
        dots += x + " " + y + " m " + x + ".5 " + y + " l S\n";
    }
    add("ContentHuge", onePage("/MediaBox [0 0 612 792]", dots));
    add("ContentNeverEnds", [&] {
        // Only the first 40000 bytes of the dots, which may end mid-operator, after setting a red
        // stroke.
        QByteArray bytes = onePage("/MediaBox [0 0 612 792]", "1 0 0 RG " + dots.left(40000));
        const qsizetype end = bytes.indexOf("endstream");
        // Removes the nine letters of the only "endstream" keyword.
        bytes.remove(end, 9);
        // Prefixing 9 to the length makes it claim far more than exists: the 40009 content bytes
        // become /Length 940009.
        bytes.replace("/Length ", "/Length 9");
        return bytes;
    }());
    return corpus;
}

} // namespace trelk::test
