// Filling in form fields on the canvas with the select tool, and the values in the saved file.

#include "PDF/PDFFormWidget.h"
#include "Support/HandMadePDF.h"
#include "Support/TestDocuments.h"
#include "Views/CanvasTestHarness.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace trelk;
using trelk::test::CanvasHarness;

namespace {

// One letter page with a text field "name" (100, 600)-(400, 630), a check box "agree"
// (100, 500)-(120, 520) and a read-only text field "locked" (100, 400)-(400, 430).
QByteArray formPDF()
{
    using test::streamObject;
    return test::assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 9 0 R] /DA (/Helv 0 Tf 0 g)"
        " /DR << /Font << /Helv 6 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots [4 0 R 5 0 R 9 0 R] /Resources << >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [100 600 400 630] /P 3 0 R /F 4"
        " /DA (/Helv 14 Tf 0 g) /V () >>",
        "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [100 500 120 520] /P 3 0 R /F 4 /V /Off /AS /Off"
        " /MK << /CA (4) >> /AP << /N << /Yes 7 0 R /Off 8 0 R >> >> >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", "q 0 g 4 4 12 12 re f Q"),
        streamObject("/Type /XObject /Subtype /Form /BBox [0 0 20 20]", ""),
        "<< /Type /Annot /Subtype /Widget /FT /Tx /T (locked) /Ff 1 /Rect [100 400 400 430] /P 3 0 R /F 4"
        " /DA (/Helv 12 Tf 0 g) /V (Fixed) >>",
    });
}

// Field name to value, as qpdf reads the saved file.
std::map<QString, QString> qpdfFieldValues(const QString& path)
{
    const QString json = test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=acroform"), path});
    std::map<QString, QString> values;
    const QJsonArray fields = QJsonDocument::fromJson(json.toUtf8()).object().value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue& field : fields) {
        const QJsonObject object = field.toObject();
        const QJsonValue value = object.value("value");
        // Text strings come as "u:text", names as "/Name".
        QString text = value.isString() ? value.toString() : QString();
        if (text.startsWith(QLatin1String("u:")))
            text = text.mid(2);
        values[object.value("fullname").toString()] = text;
    }
    return values;
}

} // namespace

TEST(PDFFormWidgetTest, ReadsTheFieldsOfAPage)
{
    auto document = PDFDocument::fromData(formPDF());
    ASSERT_TRUE(document);
    const std::vector<PDFFormWidget> widgets = document->pageAtIndex(0).formWidgets();
    ASSERT_EQ(widgets.size(), 3u);
    EXPECT_EQ(widgets[0].kind, PDFFormWidget::Kind::text);
    EXPECT_EQ(widgets[0].fieldName, "name");
    EXPECT_EQ(widgets[0].bounds, QRectF(100, 600, 300, 30));
    EXPECT_DOUBLE_EQ(widgets[0].fontSize, 14);
    EXPECT_EQ(widgets[1].kind, PDFFormWidget::Kind::checkBox);
    EXPECT_FALSE(widgets[1].isChecked);
    EXPECT_TRUE(widgets[2].isReadOnly);
    EXPECT_EQ(widgets[2].value, "Fixed");
    EXPECT_FALSE(document->pageAtIndex(0).formWidgetAt(QPointF(50, 50)).has_value());
    EXPECT_EQ(document->pageAtIndex(0).formWidgetAt(QPointF(110, 510))->fieldName, "agree");
}

TEST(CanvasFormTest, FieldsFilledOnTheCanvasAreSaved)
{
    CanvasHarness harness(PDFDocument::fromData(formPDF()), 0);
    ASSERT_EQ(harness.session().activeTool(), MarkupTool::select);

    // The check box turns on with a click and is not selected as a mark.
    harness.click(QPointF(110, 510));
    EXPECT_TRUE(harness.view()->selectedAnnotation().isNull());
    EXPECT_TRUE(harness.page().formWidgetAt(QPointF(110, 510))->isChecked);
    EXPECT_TRUE(harness.session().isDirty());

    // A text field opens an editor over the field; Return puts the text in.
    harness.click(QPointF(200, 615));
    auto* editor = qobject_cast<QLineEdit*>(harness.view()->formFieldEditor());
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("Ada Lovelace"));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);
    EXPECT_EQ(harness.page().formWidgetAt(QPointF(200, 615))->value, "Ada Lovelace");

    // Escape leaves the field as it was; a read-only field opens nothing.
    harness.click(QPointF(200, 615));
    ASSERT_NE(harness.view()->formFieldEditor(), nullptr);
    QTest::keyClicks(harness.view()->formFieldEditor(), QStringLiteral(" junk"));
    QTest::keyClick(harness.view()->formFieldEditor(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(harness.page().formWidgetAt(QPointF(200, 615))->value, "Ada Lovelace");
    harness.click(QPointF(200, 415));
    EXPECT_EQ(harness.view()->formFieldEditor(), nullptr);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("filled.pdf"));
    ASSERT_TRUE(harness.session().saveAs(path));
    const std::map<QString, QString> values = qpdfFieldValues(path);
    EXPECT_EQ(values.at("name"), "Ada Lovelace");
    EXPECT_EQ(values.at("agree"), "/Yes");
    EXPECT_EQ(values.at("locked"), "Fixed");
    // The filled value is drawn in the field.
    EXPECT_TRUE(TestDocuments::extractedText(path).contains("Ada Lovelace"));
}
