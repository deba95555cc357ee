// Each sheet drawn offscreen in a typical state: it must come out at its own size. With
// TRELK_SCREENSHOT_DIR set, the pictures are kept there (docs/screenshots holds the reviewed ones).

#include "Sheets/CompressPDFSheet.h"
#include "Sheets/ExportImagesSheet.h"
#include "Sheets/MetadataInspectorSheet.h"
#include "Sheets/SecurityEncryptSheet.h"
#include "Sheets/SheetTestSupport.h"
#include "Sheets/UnlockPDFSheet.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"

#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// The picture of a shown sheet; kept under `name` when asked to.
QImage picture(QDialog& sheet, const QString& name)
{
    sheet.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    const QImage image = sheet.grab().toImage();
    const QString folder = qEnvironmentVariable("TRELK_SCREENSHOT_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        image.save(QDir(folder).filePath(name + QStringLiteral(".png")));
    }
    sheet.hide();
    return image;
}

// Neither blank nor one colour: something was drawn.
bool hasContent(const QImage& image)
{
    const QRgb first = image.pixel(image.width() / 2, image.height() / 2);
    for (int y = 0; y < image.height(); y += 7) {
        for (int x = 0; x < image.width(); x += 7) {
            if (image.pixel(x, y) != first)
                return true;
        }
    }
    return false;
}

} // namespace

TEST(SheetScreenshots, EachSheetIsDrawnAtItsOwnWidth)
{
    ScriptedWorkspace workspace;
    const auto logicalSize = [](const QImage& image) { return image.deviceIndependentSize().toSize(); };
    // A sheet keeps its design width; it is taller than its design only where its content needs it.
    const auto expectDesignSize = [&](const QImage& image, const QSize& design) {
        EXPECT_EQ(logicalSize(image).width(), design.width());
        EXPECT_GE(logicalSize(image).height(), design.height());
    };
    // Nothing of it is cut off: no text, field or button.
    const auto expectWhole = [](const QDialog& sheet) { EXPECT_EQ(cutOffControls(sheet), QStringList()) << sheet.windowTitle().toStdString(); };

    TrelkDocumentSession photos(photoDocument(3), QString(), QStringLiteral("Site Survey.pdf"));
    CompressPDFSheet compress(*workspace.workspace, &photos);
    click(compress, QStringLiteral("analyzeButton"));
    compress.waitForBackgroundWork();
    const QImage compressImage = picture(compress, QStringLiteral("compress-sheet"));
    expectDesignSize(compressImage, QSize(490, 400));
    EXPECT_TRUE(hasContent(compressImage));
    expectWhole(compress);

    TrelkDocumentSession report(TestDocuments::numberedDocument(12), QString(), QStringLiteral("Quarterly Report.pdf"));
    report.goToPage(4);
    report.setSelectedPageIndices({1, 4, 7});
    ExportImagesSheet exportImages(*workspace.workspace, &report);
    const QImage exportImage = picture(exportImages, QStringLiteral("export-images-sheet"));
    expectDesignSize(exportImage, QSize(480, 370));
    EXPECT_TRUE(hasContent(exportImage));
    expectWhole(exportImages);

    PDFDocumentAttributes attributes;
    attributes.title = QStringLiteral("Quarterly Report");
    attributes.author = QStringLiteral("Alice Example");
    attributes.keywords = QStringList{QStringLiteral("finance"), QStringLiteral("q3")};
    report.document()->setDocumentAttributes(attributes);
    MetadataInspectorSheet metadata(*workspace.workspace, &report);
    click(metadata, QStringLiteral("stripButton"));
    const QImage metadataImage = picture(metadata, QStringLiteral("metadata-sheet"));
    expectDesignSize(metadataImage, QSize(540, 470));
    EXPECT_TRUE(hasContent(metadataImage));
    expectWhole(metadata);

    SecurityEncryptSheet encrypt(*workspace.workspace, &report);
    QTest::keyClicks(child<QLineEdit>(encrypt, QStringLiteral("userPasswordField")), QStringLiteral("secret"));
    QTest::keyClicks(child<QLineEdit>(encrypt, QStringLiteral("confirmPasswordField")), QStringLiteral("secrets"));
    click(encrypt, QStringLiteral("saveButton"));
    const QImage encryptImage = picture(encrypt, QStringLiteral("encrypt-sheet"));
    expectDesignSize(encryptImage, QSize(470, 390));
    EXPECT_TRUE(hasContent(encryptImage));
    expectWhole(encrypt);

    TrelkDocumentSession locked(lockedDocument(workspace.path(QStringLiteral("Contract.pdf")), QStringLiteral("pw")),
                                workspace.path(QStringLiteral("Contract.pdf")));
    UnlockPDFSheet unlock(*workspace.workspace, &locked);
    QTest::keyClicks(child<QLineEdit>(unlock, QStringLiteral("passwordField")), QStringLiteral("guess"));
    click(unlock, QStringLiteral("unlockButton"));
    const QImage unlockImage = picture(unlock, QStringLiteral("unlock-sheet"));
    EXPECT_EQ(logicalSize(unlockImage).width(), 360);
    EXPECT_TRUE(hasContent(unlockImage));
    expectWhole(unlock);

    // The same locked document in the export sheet says why nothing can be exported.
    ExportImagesSheet lockedExport(*workspace.workspace, &locked);
    EXPECT_TRUE(hasContent(picture(lockedExport, QStringLiteral("export-images-sheet-locked"))));
}
