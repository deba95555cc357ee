// Pictures of the sheets on real documents, for looking at: written only when TRELK_SCREENSHOT_DIR
// names a folder (docs/screenshots in the repository).

#include "Document/TrelkDocumentSession.h"
#include "Models/SignatureVaultStore.h"
#include "Sheets/OCRResultSheet.h"
#include "Sheets/SignatureCreationViews.h"
#include "Sheets/SignatureVaultSheet.h"
#include "Sheets/SmartRedactSheet.h"
#include "Support/ImagePDFs.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

using namespace trelk;
using namespace trelk::test;

namespace {

// Empty when the variable is unset; both tests skip in that case, so save only runs with a folder
// named.
QString screenshotFolder()
{
    return qEnvironmentVariable("TRELK_SCREENSHOT_DIR");
}

// Shows the sheet, waits until it is exposed and then briefly longer, and grabs it into `name`
// inside the screenshot folder. An ASSERT failing here returns from this helper only, not from the
// calling test.
void save(QWidget& sheet, const QString& name)
{
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // A short pause lets layout and pending paints finish before the grab.
    QTest::qWait(50);
    const QString path = QDir(screenshotFolder()).filePath(name);
    ASSERT_TRUE(sheet.grab().save(path)) << path.toStdString();
}

// Builds a text document plus an image page whose text exists only as pixels, writes it as a PDF
// into the workspace folder, opens it through the workspace and returns the session that became
// active. It waits for background work, so the session is fully opened before any sheet uses it.
TrelkDocumentSession* openFixture(ScriptedWorkspace& w)
{
    auto document = TestDocuments::textDocument({{QStringLiteral("Client: Jordan Avery"),
                                                  QStringLiteral("Contact jordan.avery@example.com today"),
                                                  QStringLiteral("Call (512) 555-0194 after noon")}});
    // Inserted at index 1, at letter size in points.
    document->insertImagePage(1, makeTextImage({QStringLiteral("SSN 123-45-6789"), QStringLiteral("Balance $4,250.00")}),
                              QSizeF(612, 792));
    w->openFiles({writeFile(w.path(QStringLiteral("Client Intake.pdf")), document->dataRepresentation())});
    w->waitForBackgroundWork();
    return w->activeSession();
}

} // namespace

// Pictures the smart redaction sheet before and after a scan, then the recognised-text sheet while
// recognition runs and once it is done.
TEST(SheetScreenshots, SmartRedactAndRecognisedText)
{
    if (screenshotFolder().isEmpty())
        GTEST_SKIP() << "TRELK_SCREENSHOT_DIR is not set";
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openFixture(w);

    SmartRedactSheet redact(session, *w.workspace);
    save(redact, QStringLiteral("smart-redaction-sheet.png"));
    // The spy exists before runScan starts, so a finish signal is not missed; the wait allows up
    // to two minutes.
    QSignalSpy finished(&redact, &SmartRedactSheet::scanFinished);
    redact.runScan(false);
    ASSERT_TRUE(finished.wait(120000));
    save(redact, QStringLiteral("smart-redaction-sheet-results.png"));

    w->runVisionOCR(true);
    // Built right after recognition starts, so the first picture shows progress; waiting for
    // background work then gives the finished state.
    OCRResultSheet recognised(*w.workspace);
    save(recognised, QStringLiteral("recognised-text-sheet-progress.png"));
    w->waitForBackgroundWork();
    save(recognised, QStringLiteral("recognised-text-sheet.png"));
}

// Pictures the empty vault, then saves three items through separate sheets (an imported image as
// initials, a typed item and a drawn one) and pictures the full sheet in each creation mode.
TEST(SheetScreenshots, SignatureVault)
{
    if (screenshotFolder().isEmpty())
        GTEST_SKIP() << "TRELK_SCREENSHOT_DIR is not set";
    ScriptedWorkspace w;
    TrelkDocumentSession* session = openFixture(w);
    SignatureVaultStore& vault = *w->signatureVault();

    {
        // Scoped so this sheet is gone before any item is added.
        SignatureVaultSheet empty(vault, session, *w.panels);
        save(empty, QStringLiteral("signature-vault-empty.png"));
    }

    // An imported item: a small transparent image of a flourish.
    QImage flourish(300, 90, QImage::Format_ARGB32_Premultiplied);
    // Filled transparent so only the drawn path carries ink.
    flourish.fill(Qt::transparent);
    {
        QPainter painter(&flourish);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(30, 40, 110), 5, Qt::SolidLine, Qt::RoundCap));
        QPainterPath path(QPointF(15, 60));
        path.cubicTo(QPointF(80, -10), QPointF(120, 120), QPointF(180, 40));
        path.cubicTo(QPointF(220, 0), QPointF(250, 90), QPointF(285, 30));
        painter.drawPath(path);
    }
    const QString imported = w.path(QStringLiteral("Flourish Initials.png"));
    flourish.save(imported);
    {
        SignatureVaultSheet sheet(vault, session, *w.panels);
        sheet.selectMode(SignatureCreateMode::importPNG);
        sheet.selectKind(SignatureKind::initials);
        // The scripted panels hand this queued answer to the next open request, so
        // chooseImportImage takes the file without a real dialog.
        w.panels->openAnswers.push_back({imported});
        sheet.chooseImportImage();
        // The sheet is dropped at the end of its block; the next sheet reads the vault afresh.
        sheet.saveAndActivateCurrentSignature();
    }
    {
        SignatureVaultSheet sheet(vault, session, *w.panels);
        sheet.selectMode(SignatureCreateMode::type);
        sheet.typedView()->selectFont(QStringLiteral("Zapfino"));
        sheet.saveAndActivateCurrentSignature();
    }
    {
        SignatureVaultSheet sheet(vault, session, *w.panels);
        // The pad must be on screen and exposed, because the move events below are mapped to
        // global screen positions.
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        SignatureDrawPad* pad = sheet.drawPad();
        // One stroke: press at the first point, a move with the left button held for every point
        // including the first, then release at the last point.
        const auto stroke = [pad](const QList<QPointF>& points) {
            QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, points.front().toPoint());
            for (const QPointF& point : points) {
                QMouseEvent move(QEvent::MouseMove, point, pad->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(pad, &move);
            }
            QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, points.back().toPoint());
        };
        QList<QPointF> wave;
        // 61 points from x 40 to 340 in steps of 5; the sine's amplitude of 30 shrinks by (1 -
        // i/90), so at i = 60 it is a third.
        for (int i = 0; i <= 60; ++i)
            wave.append(QPointF(40 + i * 5, 100 - 30 * std::sin(i / 6.0) * (1 - i / 90.0)));
        stroke(wave);
        stroke({QPointF(120, 60), QPointF(135, 130), QPointF(150, 70), QPointF(170, 125)});
        sheet.labelField()->setText(QStringLiteral("Executive Signature"));
        sheet.saveAndActivateCurrentSignature();
    }
    // One sheet is reused for the last three pictures; each save captures whatever mode was just
    // selected.
    SignatureVaultSheet full(vault, session, *w.panels);
    save(full, QStringLiteral("signature-vault-sheet.png"));
    full.selectMode(SignatureCreateMode::type);
    full.typedView()->selectFont(QStringLiteral("Georgia-Italic"));
    save(full, QStringLiteral("signature-vault-type.png"));
    full.selectMode(SignatureCreateMode::importPNG);
    save(full, QStringLiteral("signature-vault-import.png"));
}
