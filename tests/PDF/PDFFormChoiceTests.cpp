// Combo boxes, list boxes and signature fields through the PDF layer: what is read, what is
// chosen, and what the saved file holds for other readers.

#include "PDF/PDFDocument.h"
#include "PDF/PDFFormWidget.h"
#include "PDF/PDFPage.h"
#include "Support/FormPDFs.h"
#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QImage>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trelk;

namespace {

// Returns the page's first widget whose field name matches, or records a non-fatal failure and a
// default widget so the test goes on. The tests call it again after each change to read the page's
// new state instead of reusing a widget fetched earlier.
PDFFormWidget widgetNamed(const PDFPage& page, const QString& name)
{
    for (const PDFFormWidget& widget : page.formWidgets()) {
        if (widget.fieldName == name)
            return widget;
    }
    ADD_FAILURE() << "no field " << name.toStdString();
    return {};
}

// The colour of a page point in pdftoppm's 72-dpi raster of page 1.
QColor popplerColour(const QString& path, const QPointF& pagePoint, const QString& prefix)
{
    // -singlefile makes pdftoppm write exactly prefix.png for the one page, with no page-number
    // suffix, which is the name the next line opens.
    test::runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-f"), QStringLiteral("1"),
                                               QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-singlefile"),
                                               QStringLiteral("-png"), path, prefix});
    const QImage image(prefix + QStringLiteral(".png"));
    // At 72 dpi one pixel is one point, but PDF y runs up from the bottom while image rows run
    // down, so a 792-point-high page maps y = 470 to pixel row 322.
    return image.pixelColor(static_cast<int>(pagePoint.x()), static_cast<int>(792 - pagePoint.y()));
}

// Each channel within 23 of 153, 193, 218 counts, leaving room for anti-aliasing in the chosen-row
// colour pdftoppm draws.
bool isHighlight(const QColor& colour)
{
    return std::abs(colour.red() - 153) < 24 && std::abs(colour.green() - 193) < 24 && std::abs(colour.blue() - 218) < 24;
}

} // namespace

TEST(PDFFormChoice, ReadsEntriesValuesAndKinds)
{
    auto document = PDFDocument::fromData(test::choiceFormPDF());
    ASSERT_TRUE(document);
    const PDFPage page = document->pageAtIndex(0);

    const PDFFormWidget country = widgetNamed(page, "country");
    EXPECT_EQ(country.kind, PDFFormWidget::Kind::comboBox);
    // Each option pairs an export value with its display text, so the field's value is "us" while
    // what it shows is "United States".
    const std::vector<PDFFormChoiceOption> countries{{"us", "United States"}, {"fr", "France"}, {"de", "Germany"}};
    EXPECT_EQ(country.options, countries);
    EXPECT_EQ(country.value, "us");
    EXPECT_EQ(country.displayedValue(), "United States");
    EXPECT_FALSE(country.isEditable);
    EXPECT_FALSE(country.isReadOnly);

    EXPECT_TRUE(widgetNamed(page, "city").isEditable);
    EXPECT_TRUE(widgetNamed(page, "locked").isReadOnly);

    const PDFFormWidget colours = widgetNamed(page, "colours");
    EXPECT_EQ(colours.kind, PDFFormWidget::Kind::listBox);
    EXPECT_TRUE(colours.allowsMultipleSelection);
    EXPECT_EQ(colours.selectedValues, QStringList{"Green"});
    EXPECT_EQ(colours.options.size(), 4u);
    EXPECT_EQ(colours.options[2], (PDFFormChoiceOption{"Blue", "Blue"}));
    EXPECT_FALSE(widgetNamed(page, "size").allowsMultipleSelection);

    EXPECT_EQ(widgetNamed(page, "approval").kind, PDFFormWidget::Kind::signature);
}

TEST(PDFFormChoice, ListRowsRunDownFromTheTopEdge)
{
    auto document = PDFDocument::fromData(test::choiceFormPDF());
    const PDFFormWidget colours = widgetNamed(document->pageAtIndex(0), "colours");
    const double row = colours.listRowHeight();
    ASSERT_GT(row, 12);
    struct Case {
        QPointF point;
        std::optional<int> index;
    };
    // The box's top edge is at 480 with one point of padding, and rows run downward. With a row of
    // 14, y = 472 is row 0 and y = 444 is row 2, while 479.5 is inside the padding, above every
    // row.
    const Case cases[] = {
        {{150, 480 - 1 - row / 2}, 0},
        {{150, 480 - 1 - row * 2.5}, 2},
        {{150, 480 - 1 - row * 3.5}, 3},
        {{150, 402}, std::nullopt},  // below the last entry
        {{350, 470}, std::nullopt},  // beside the box
        {{150, 479.5}, std::nullopt} // on the padding above the first row
    };
    for (const Case& c : cases)
        EXPECT_EQ(colours.listOptionIndexAt(c.point), c.index) << c.point.x() << "," << c.point.y();
}

TEST(PDFFormChoice, ListBoxScrollsByWholeRowsWithinItsEntries)
{
    auto document = PDFDocument::fromData(test::choiceFormPDF());
    PDFPage page = document->pageAtIndex(0);
    const PDFFormWidget months = widgetNamed(page, "months");
    // With two rows visible the top can go no further than 10, so rows 10 and 11 are the last
    // shown. The colours box shows all its entries and cannot scroll at all.
    EXPECT_EQ(months.visibleListRows(), 2);
    EXPECT_EQ(months.maximumTopIndex(), 10);
    EXPECT_EQ(widgetNamed(page, "colours").maximumTopIndex(), 0);
    // The middle of the months box's first visible row. After scrolling to 3 the same point names
    // entry 3, so listOptionIndexAt counts from topIndex.
    const QPointF firstRow(400, 340 - 1 - months.listRowHeight() / 2);

    ASSERT_TRUE(page.scrollFormListBox(months, 3));
    EXPECT_EQ(widgetNamed(page, "months").topIndex, 3);
    EXPECT_EQ(widgetNamed(page, "months").listOptionIndexAt(firstRow), 3);
    // 99 is clamped to 10 and still counts as a change. Asking for 10 when already there returns
    // false, and a combo box does not scroll.
    EXPECT_TRUE(page.scrollFormListBox(widgetNamed(page, "months"), 99)); // no further than the last rows
    EXPECT_EQ(widgetNamed(page, "months").topIndex, 10);
    EXPECT_FALSE(page.scrollFormListBox(widgetNamed(page, "months"), 10));
    EXPECT_FALSE(page.scrollFormListBox(widgetNamed(page, "country"), 1));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scrolled.pdf"));
    ASSERT_NO_THROW(document->write(path));
    // mutool reads the /TI (top index) of entry 7 of the form's field array from the saved file.
    EXPECT_EQ(test::runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("trailer/Root/AcroForm/Fields/7/TI")})
                  .simplified(),
              "10");
    EXPECT_TRUE(test::runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).contains("Dec"));
}

TEST(PDFFormChoice, ChoosingTakesOnlyWhatTheFieldAllows)
{
    struct Case {
        const char* field;
        QStringList values;
        bool accepted;
        QStringList selectedAfter;
    };
    // A display text is taken as its entry's export value. A closed combo box or a single-choice
    // list takes neither unknown text nor two values, and read-only and signature fields take
    // nothing, leaving what they held.
    const Case cases[] = {
        {"country", {"fr"}, true, {"fr"}},
        {"country", {"Germany"}, true, {"de"}}, // a display text names its entry
        {"country", {"xx"}, false, {"us"}},     // no such entry and no typing
        {"country", {"fr", "de"}, false, {"us"}},
        {"city", {"Trondheim"}, true, {"Trondheim"}}, // typed into an editable combo box
        {"colours", {"Red", "Blue"}, true, {"Red", "Blue"}},
        {"colours", {}, true, {}},
        {"size", {"l"}, true, {"l"}},
        {"size", {"s", "l"}, false, {"s"}},
        {"locked", {"B"}, false, {"A"}},
        {"approval", {"x"}, false, {}},
    };
    for (const Case& c : cases) {
        // A fresh document for each case, so one case's choice never shows up in the next.
        auto document = PDFDocument::fromData(test::choiceFormPDF());
        PDFPage page = document->pageAtIndex(0);
        EXPECT_EQ(page.setFormFieldChoice(widgetNamed(page, c.field), c.values), c.accepted) << c.field;
        EXPECT_EQ(widgetNamed(page, c.field).selectedValues, c.selectedAfter) << c.field;
    }
}

TEST(PDFFormChoice, ChosenValuesAreSavedAndShownByOtherReaders)
{
    auto document = PDFDocument::fromData(test::choiceFormPDF());
    PDFPage page = document->pageAtIndex(0);
    ASSERT_TRUE(page.setFormFieldChoice(widgetNamed(page, "country"), {"fr"}));
    ASSERT_TRUE(page.setFormFieldChoice(widgetNamed(page, "colours"), {"Red", "Blue"}));
    ASSERT_TRUE(page.setFormFieldChoice(widgetNamed(page, "size"), {"l"}));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("chosen.pdf"));
    ASSERT_NO_THROW(document->write(path));

    // The layer reads the values back from the file.
    auto reopened = PDFDocument::openFile(path);
    ASSERT_TRUE(reopened);
    EXPECT_EQ(widgetNamed(reopened->pageAtIndex(0), "country").value, "fr");
    EXPECT_EQ(widgetNamed(reopened->pageAtIndex(0), "colours").selectedValues, (QStringList{"Red", "Blue"}));

    // qpdf reads the export values; the rows' places go with a list's values.
    const std::map<QString, QString> values = test::qpdfFieldValues(path);
    EXPECT_EQ(values.at("country"), "fr");
    EXPECT_EQ(values.at("colours"), "Red|Blue");
    EXPECT_EQ(values.at("size"), "l");
    // /I holds the places of the chosen rows: Red is entry 0 and Blue entry 2 of the colours list.
    EXPECT_EQ(test::runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("trailer/Root/AcroForm/Fields/3/I")})
                  .simplified(),
              "[ 0 2 ]");

    // Poppler draws the entries' texts, not the export values, and marks the chosen rows.
    const QString text = test::runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    EXPECT_TRUE(text.contains("France"));
    EXPECT_TRUE(text.contains("Large"));
    // The word-bounded pattern finds "fr" only as a word of its own, so the export value must not
    // appear as drawn text.
    EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("\\bfr\\b"))));
    const double row = widgetNamed(page, "colours").listRowHeight();
    // x = 290 lies inside the box; the point is the middle of row index, measured down from the
    // top edge at 480 less the one-point padding.
    const auto rowPoint = [&](int index) { return QPointF(290, 480 - 1 - row * (index + 0.5)); };
    // Each sample gets its own prefix; rows 0 and 2 were chosen, while Green in row 1 was let go
    // of by the new choice.
    EXPECT_TRUE(isHighlight(popplerColour(path, rowPoint(0), folder.filePath("red"))));
    EXPECT_FALSE(isHighlight(popplerColour(path, rowPoint(1), folder.filePath("green"))));
    EXPECT_TRUE(isHighlight(popplerColour(path, rowPoint(2), folder.filePath("blue"))));
}

TEST(PDFFormChoice, EngineLooksOfOutsideFormsAreRedrawnWithTheirFonts)
{
    // LibreOffice names its own fonts in the fields' appearance strings ("0 0 0 rg /F4 8 Tf").
    auto document = PDFDocument::fromData(test::libreOfficeFormPDF());
    ASSERT_TRUE(document);
    PDFPage page = document->pageAtIndex(0);
    const PDFFormWidget fruit = widgetNamed(page, "fruit");
    ASSERT_EQ(fruit.kind, PDFFormWidget::Kind::listBox);
    // Read from the size operand of the field's appearance string, "8 Tf".
    EXPECT_DOUBLE_EQ(fruit.fontSize, 8);
    ASSERT_TRUE(page.setFormFieldChoice(fruit, {"Banana", "Damson"}));
    ASSERT_TRUE(page.setFormFieldChoice(widgetNamed(page, "city"), {"Lisbon"}));

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("outside.pdf"));
    ASSERT_NO_THROW(document->write(path));
    const std::map<QString, QString> values = test::qpdfFieldValues(path);
    EXPECT_EQ(values.at("fruit"), "Banana|Damson");
    EXPECT_EQ(values.at("city"), "Lisbon");
    EXPECT_TRUE(test::runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).contains("Lisbon"));
}

TEST(PDFFormChoice, MalformedChoiceFieldsAreReadAndChosenSafely)
{
    // Each a list box of one page, as files in the wild have them.
    struct Case {
        QByteArray entries;
        QStringList expectedOptions;
        QStringList expectedSelection;
    };
    // In the first case, a bare number gives an empty text and a one-element pair gives "b". A
    // three-element array shows its second element, a name counts as its text, and /TI 99 lies
    // past the entries. The second case has /Opt not an array, a number among the /V values and a
    // negative /TI. The third has an empty /V and a /DA that is no string.
    const Case cases[] = {
        {"/Opt [(A) 7 [(b)] [(c) (C) (extra)] /Name] /V /A /TI 99", {"A", "", "b", "C", "Name"}, {"A"}},
        {"/Opt (not an array) /V [(x) 3 (y)] /TI -4", {}, {"x", "y"}},
        {"/Opt [(A) (B)] /V [] /DA 5", {"A", "B"}, {}},
    };
    for (const Case& c : cases) {
        const QByteArray& entries = c.entries;
        // Flag value 2097152 is only bit 22, MultiSelect, with the combo bit unset, so each case
        // is a list box that may hold several values.
        const QByteArray pdf = test::assemblePDF({
            "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] >> >>",
            "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R] >>",
            "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (odd) /Rect [100 400 300 480] /P 3 0 R " + entries + " >>",
        });
        auto document = PDFDocument::fromData(pdf);
        ASSERT_TRUE(document);
        PDFPage page = document->pageAtIndex(0);
        const PDFFormWidget widget = widgetNamed(page, "odd");
        QStringList shown;
        for (const PDFFormChoiceOption& option : widget.options)
            shown.append(option.displayText);
        EXPECT_EQ(shown, c.expectedOptions) << entries.constData();
        EXPECT_EQ(widget.selectedValues, c.expectedSelection) << entries.constData();
        // An out-of-range or negative /TI must still leave a top index of 0 or more.
        EXPECT_GE(widget.topIndex, 0);
        // Choosing the last entry's export value must work even when the entries were malformed,
        // and the document must still serialise to bytes afterwards.
        if (!widget.options.empty()) {
            EXPECT_TRUE(page.setFormFieldChoice(widget, {widget.options.back().exportValue})) << entries.constData();
            EXPECT_EQ(widgetNamed(page, "odd").selectedValues, QStringList{widget.options.back().exportValue});
        }
        EXPECT_FALSE(document->dataRepresentation().isEmpty());
    }
}
