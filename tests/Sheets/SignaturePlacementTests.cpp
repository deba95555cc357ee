// From the vault sheet to a mark on the page: the sheet arms the session, the canvas places the item.

#include "Annotations/TrelkAnnotationTag.h"
#include "Models/SignatureVaultStore.h"
#include "Sheets/SignatureCreationViews.h"
#include "Sheets/SignatureVaultSheet.h"
#include "Support/TestDocuments.h"
#include "Views/CanvasTestHarness.h"

#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// One placement scenario: the item's kind, whether it is made new or taken from a saved card, and
// the width it must be placed at.
struct PlacementCase {
    const char* name;
    SignatureKind kind;
    // Makes the item in the sheet and saves it, or places a saved one.
    bool saveNew;
    // The expected width of the placed mark in page units: 168 for signatures, 72 for initials in
    // the rows below.
    double width;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const PlacementCase& c, std::ostream* out)
{
    *out << c.name;
}

class SignaturePlacement : public ::testing::TestWithParam<PlacementCase> {};

// A 400 by 100 transparent image, so its aspect is 4.
QImage wideImage()
{
    QImage image(400, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

} // namespace

// Arms the session from the vault sheet, clicks the page once and checks the single resulting
// mark: its tag, its name, its size and its centre at the click.
TEST_P(SignaturePlacement, ChosenItemIsPlacedAtTheClickAtItsSize)
{
    const PlacementCase c = GetParam();
    CanvasHarness harness(TestDocuments::numberedDocument(1));
    SignatureVaultStore& vault = *harness.workspace()->signatureVault();
    // An older item that must not be the one placed.
    ASSERT_TRUE(vault.addSignature(QStringLiteral("Older"), SignatureKind::signature, wideImage()));

    SignatureVaultSheet sheet(vault, &harness.session(), harness.workspace()->panels());
    sheet.show();
    sheet.selectKind(c.kind);
    QString name;
    if (c.saveNew) {
        sheet.selectMode(SignatureCreateMode::type);
        QTest::mouseClick(sheet.saveButton(), Qt::LeftButton);
        // The name the typed view starts with for each kind, which becomes the saved item's name.
        name = c.kind == SignatureKind::initials ? QStringLiteral("TQ") : QStringLiteral("Tovik Quillem");
    } else {
        // Card 0 is the only saved item here, so placing it arms "Older".
        QTest::mouseClick(sheet.placeButton(0), Qt::LeftButton);
        name = QStringLiteral("Older");
    }
    ASSERT_EQ(sheet.result(), QDialog::Accepted);
    ASSERT_TRUE(harness.session().activeSignatureItem());
    EXPECT_EQ(harness.session().activeTool(), MarkupTool::signature);
    const std::optional<QImage> image = vault.image(*harness.session().activeSignatureItem());
    ASSERT_TRUE(image);

    const QPointF point(300, 400);
    // Where the click lands in page coordinates, taken before clicking.
    const QPointF at = harness.landed(point);
    harness.click(point);
    const std::vector<PDFAnnotation> annotations = harness.page().annotations();
    ASSERT_EQ(annotations.size(), 1u);
    const PDFAnnotation& mark = annotations.front();
    EXPECT_EQ(mark.userName(), TrelkAnnotationTag::signature);
    EXPECT_EQ(mark.contents(), name);

    const QSizeF imageSize = image->deviceIndependentSize();
    // Aspect is clamped to at least 0.4 and height to at least 24; for the older 400 by 100 image,
    // aspect 4 and width 168 give 168 / 4 = 42 high.
    const double aspect = std::max(0.4, imageSize.width() / imageSize.height());
    const QSizeF expected(c.width, std::max(24.0, c.width / aspect));
    const QRectF bounds = mark.bounds();
    EXPECT_NEAR(bounds.width(), expected.width(), 0.05);
    EXPECT_NEAR(bounds.height(), expected.height(), 0.05);
    EXPECT_NEAR(bounds.center().x(), at.x(), 0.05);
    EXPECT_NEAR(bounds.center().y(), at.y(), 0.05);
    // Once the mark is placed, the tool goes back to select.
    EXPECT_EQ(harness.session().activeTool(), MarkupTool::select);
    EXPECT_EQ(harness.session().statusMessage(),
              QStringLiteral("Placed %1 \u2014 drag to reposition or drag gold handle to resize").arg(name));
}

INSTANTIATE_TEST_SUITE_P(SignatureVaultSheet, SignaturePlacement,
                         ::testing::Values(PlacementCase{"SavedTypedSignature", SignatureKind::signature, true, 168},
                                           PlacementCase{"SavedTypedInitials", SignatureKind::initials, true, 72},
                                           PlacementCase{"PlacedFromItsCard", SignatureKind::signature, false, 168}),
                         [](const auto& info) { return std::string(info.param.name); });
