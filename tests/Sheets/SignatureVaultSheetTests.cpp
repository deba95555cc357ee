/*
 * Drives the signature vault sheet through its widgets, over a vault stored in a temporary folder,
 * a one-page session and scripted file panels. The tests cover switching kind and mode, saving
 * drawn, typed and imported items as PNG files, and refusals that leave both vault and session
 * untouched. They also cover newest-first cards, placing, deleting, and a vault folder that cannot
 * be written. Saving or placing accepts the dialog and arms the session with the item and the
 * signature tool. A refusal keeps the sheet open with its message in the error label.
 */
#include "Sheets/SignatureVaultSheet.h"

#include "Document/TrelkDocumentSession.h"
#include "Models/SignatureVaultStore.h"
#include "Sheets/SignatureCreationViews.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// A vault in a folder of its own, a session on a one-page document and scripted panels.
struct VaultFixture {
    // Declared before the vault, so the folder exists before the vault is built inside it; members
    // initialise in declaration order. The temporary folder is deleted with the fixture.
    QTemporaryDir folder;
    std::unique_ptr<SignatureVaultStore> vault;
    std::unique_ptr<TrelkDocumentSession> session;
    // Answers open requests from queued answers and records each request for inspection.
    ScriptedWorkspacePanels panels;

    VaultFixture()
        : vault(std::make_unique<SignatureVaultStore>(folder.filePath(QStringLiteral("vault")))),
          session(std::make_unique<TrelkDocumentSession>(TestDocuments::numberedDocument(1)))
    {
    }

    // A fresh sheet over the fixture's vault, session and panels, shown so that visibility checks
    // reflect its layout; the caller owns it.
    std::unique_ptr<SignatureVaultSheet> sheet()
    {
        auto result = std::make_unique<SignatureVaultSheet>(*vault, session.get(), panels);
        result->show();
        return result;
    }
    QString path(const QString& name) const { return folder.filePath(name); }
    // PNG files in the vault's storage folder; used to show a save writes exactly one file and a
    // refusal writes none.
    QStringList pngFiles() const
    {
        return QDir(vault->storageDirectory()).entryList({QStringLiteral("*.png")}, QDir::Files);
    }
};

// The event is built by hand so it reports the left button as held while moving, as a drag does.
void moveTo(QWidget* widget, const QPointF& point)
{
    QMouseEvent move(QEvent::MouseMove, point, widget->mapToGlobal(point), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// One stroke through the points, pressed at the first and released at the last.
void drawStroke(QWidget* pad, const QList<QPointF>& points)
{
    QTest::mousePress(pad, Qt::LeftButton, Qt::NoModifier, points.front().toPoint());
    // Starts at index 1, because the press already covers the first point.
    for (qsizetype index = 1; index < points.size(); ++index)
        moveTo(pad, points.at(index));
    QTest::mouseRelease(pad, Qt::LeftButton, Qt::NoModifier, points.back().toPoint());
}

// steps + 1 evenly spaced points, both ends included; for example (60,60) to (260,60) in 20 steps
// gives x = 60, 70, ..., 260.
QList<QPointF> line(QPointF from, QPointF to, int steps)
{
    QList<QPointF> points;
    for (int step = 0; step <= steps; ++step)
        points.append(from + (to - from) * (double(step) / steps));
    return points;
}

// Counts pixels with alpha above 128 after converting to non-premultiplied ARGB32, so the source
// format does not matter.
int inkedPixels(const QImage& image)
{
    int count = 0;
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < pixels.height(); ++y)
        for (int x = 0; x < pixels.width(); ++x)
            count += qAlpha(pixels.pixel(x, y)) > 128 ? 1 : 0;
    return count;
}

QString writeImage(const QString& path, const QImage& image, const char* format)
{
    image.save(path, format);
    return path;
}

// A 240 by 80 image with a dark blue bar from x 20 to 219 and y 36 to 43, on a transparent or an
// opaque white background.
QImage sampleImage(bool transparent)
{
    QImage image(240, 80, transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    image.fill(transparent ? QColor(Qt::transparent) : QColor(Qt::white));
    for (int x = 20; x < 220; ++x)
        for (int y = 36; y < 44; ++y)
            image.setPixelColor(x, y, QColor(20, 20, 90));
    return image;
}

} // namespace

// An empty vault shows the empty state, the fixed kind, mode and ink choices, and which controls
// each creation mode shows.
TEST(SignatureVaultSheet, EmptyVaultShowsItsEmptyStateAndTheControlsFollowTheMode)
{
    VaultFixture f;
    auto sheet = f.sheet();
    // The design's size, wider where the label field's whole placeholder needs it.
    EXPECT_GE(sheet->width(), 740);
    // The height is fixed even when the width grows.
    EXPECT_EQ(sheet->height(), 470);
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("Saved in Vault (0)"));
    EXPECT_TRUE(sheet->emptyState()->isVisible());
    EXPECT_FALSE(sheet->cardList()->isVisible());

    QStringList kinds, modes, inks;
    for (QPushButton* b : sheet->kindSegments()) kinds << b->text();
    for (QPushButton* b : sheet->modeSegments()) modes << b->text();
    for (QPushButton* b : sheet->inkChips()) inks << b->text();
    EXPECT_EQ(kinds, (QStringList{QStringLiteral("Signature"), QStringLiteral("Initials")}));
    EXPECT_EQ(modes, (QStringList{QStringLiteral("Draw"), QStringLiteral("Type"), QStringLiteral("Import PNG")}));
    const QList<MarkupColorSwatch>& table = MarkupColorSwatch::inkSwatches();
    // The three ink chips are swatches 0, 4 and 2 of the ink table in that order; the first is
    // selected at the start.
    EXPECT_EQ(inks, (QStringList{table.at(0).name, table.at(4).name, table.at(2).name}));
    EXPECT_EQ(sheet->inkSwatch(), table.at(0));

    struct ModeCase {
        SignatureCreateMode mode;
        bool inkRow;
        bool clearPad;
    };
    // Mode segments are indexed by the mode's enum value: draw shows the ink row and the clear
    // button, type shows only the ink row, import shows neither.
    for (const ModeCase& c : {ModeCase{SignatureCreateMode::draw, true, true}, ModeCase{SignatureCreateMode::type, true, false},
                              ModeCase{SignatureCreateMode::importPNG, false, false}}) {
        QTest::mouseClick(sheet->modeSegments().at(int(c.mode)), Qt::LeftButton);
        EXPECT_EQ(sheet->createMode(), c.mode);
        EXPECT_EQ(sheet->inkRow()->isVisible(), c.inkRow) << rawValue(c.mode).toStdString();
        EXPECT_EQ(sheet->clearPadButton()->isVisible(), c.clearPad) << rawValue(c.mode).toStdString();
    }
}

// Switching kind swaps the typed text between the two sample names, but only while the text is
// still one of them.
TEST(SignatureVaultSheet, KindSwitchExchangesOnlyTheSampleNames)
{
    VaultFixture f;
    auto sheet = f.sheet();
    TypedSignatureView* typed = sheet->typedView();
    EXPECT_EQ(typed->typedText(), QStringLiteral("Tovik Quillem"));
    QTest::mouseClick(sheet->kindSegments().at(1), Qt::LeftButton);
    EXPECT_EQ(sheet->createKind(), SignatureKind::initials);
    EXPECT_EQ(typed->typedText(), QStringLiteral("TQ"));
    QTest::mouseClick(sheet->kindSegments().at(0), Qt::LeftButton);
    EXPECT_EQ(typed->typedText(), QStringLiteral("Tovik Quillem"));

    // The double space makes this differ from the sample, so switching kind keeps it as typed.
    typed->setTypedText(QStringLiteral("Tovik  Quillem"));
    sheet->selectKind(SignatureKind::initials);
    EXPECT_EQ(typed->typedText(), QStringLiteral("Tovik  Quillem"));
}

TEST(SignatureVaultSheet, DrawnStrokesSaveAnImageWhoseInkFollowsThem)
{
    VaultFixture f;
    auto sheet = f.sheet();
    SignatureDrawPad* pad = sheet->drawPad();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));

    // An L: a horizontal stroke and a vertical one from its left end; a mere click adds nothing.
    drawStroke(pad, line({60, 60}, {260, 60}, 20));
    // This second stroke starts at the first one's left end, forming an L.
    drawStroke(pad, line({60, 60}, {60, 140}, 10));
    // A press and release without movement adds no stroke.
    QTest::mouseClick(pad, Qt::LeftButton, Qt::NoModifier, QPoint(300, 120));
    EXPECT_EQ(pad->strokes().size(), 2);
    EXPECT_TRUE(pad->activeStroke().isEmpty());
    // The drawing canvas matches the pad widget's size.
    EXPECT_EQ(pad->canvasSize(), QSizeF(pad->size()));

    // With the label cleared, the item takes the default name checked below.
    sheet->labelField()->setText(QString());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    ASSERT_EQ(f.vault->items().size(), 1);
    const SignatureItem item = f.vault->items().front();
    EXPECT_EQ(item.name(), QStringLiteral("Drawn Signature"));
    EXPECT_EQ(item.kind(), SignatureKind::signature);
    EXPECT_EQ(f.pngFiles(), QStringList{item.imageFileName()});

    // The PNG is the strokes' box plus an 18-point margin at two pixels per point.
    const QImage png(QDir(f.vault->storageDirectory()).filePath(item.imageFileName()));
    ASSERT_FALSE(png.isNull());
    // The strokes' box is 200 by 80 (x 60 to 260, y 60 to 140); with 18 on each side it becomes
    // 236 by 116 points, or 472 by 232 pixels.
    EXPECT_EQ(png.size(), QSize((200 + 36) * 2, (80 + 36) * 2));
    // Maps a pad point to a PNG pixel: subtract the box origin 60, add the margin 18, then double;
    // for example (70, 60) becomes (56, 36).
    const auto pixelAt = [&](double padX, double padY) {
        return png.pixelColor(qRound((padX - 60 + 18) * 2), qRound((padY - 60 + 18) * 2));
    };
    const QColor ink = MarkupColorSwatch::inkSwatches().front().color();
    // Samples along the horizontal stroke: opaque ink whose red is close to the default swatch's.
    for (double x = 70; x <= 250; x += 20) {
        const QColor inked = pixelAt(x, 60);
        EXPECT_GT(inked.alpha(), 200) << x;
        EXPECT_NEAR(inked.red(), ink.red(), 12) << x;
    }
    for (double y = 70; y <= 130; y += 20)
        EXPECT_GT(pixelAt(60, y).alpha(), 200) << y;
    // Away from the strokes the image is clear, including where the click was.
    for (const QPointF& clear : {QPointF(160, 110), QPointF(240, 130), QPointF(120, 90)})
        EXPECT_EQ(pixelAt(clear.x(), clear.y()).alpha(), 0) << clear.x() << "," << clear.y();

    // The session is armed with the new item.
    EXPECT_EQ(f.session->activeSignatureItem(), item);
    // The session is switched to the signature tool along with the item.
    EXPECT_EQ(f.session->activeTool(), MarkupTool::signature);
    EXPECT_EQ(f.session->statusMessage(),
              QStringLiteral("Saved 'Drawn Signature' to Vault \u2014 click any page to place & resize"));
}

class TypedSignatureFonts : public ::testing::TestWithParam<int> {};

TEST_P(TypedSignatureFonts, EachFontSavesAVisibleSignature)
{
    // The parameter indexes both the font chips and cursiveFonts, which share one order.
    const int chip = GetParam();
    const QString fontName = TypedSignatureView::cursiveFonts().at(chip);
    // A missing font fails this test instead of skipping it.
    EXPECT_TRUE(SignatureVaultStore::isSignatureFontInstalled(fontName)) << fontName.toStdString();

    VaultFixture f;
    auto sheet = f.sheet();
    QTest::mouseClick(sheet->modeSegments().at(1), Qt::LeftButton);
    QTest::mouseClick(sheet->typedView()->fontChips().at(chip), Qt::LeftButton);
    EXPECT_EQ(sheet->typedView()->selectedFontName(), fontName);
    // The preview must render in the same family the store gives for that font at size 46.
    EXPECT_EQ(sheet->typedView()->preview()->fittedFont().family(), SignatureVaultStore::signatureFont(fontName, 46).family());
    // Picks the second ink before saving.
    QTest::mouseClick(sheet->inkChips().at(1), Qt::LeftButton);

    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_EQ(f.vault->items().size(), 1);
    const SignatureItem item = f.vault->items().front();
    EXPECT_EQ(item.name(), QStringLiteral("Tovik Quillem"));
    const std::optional<QImage> image = f.vault->image(item);
    ASSERT_TRUE(image);
    // The saved image must carry real ink: over 500 inked pixels and over 220 units wide.
    EXPECT_GT(inkedPixels(*image), 500);
    EXPECT_GT(image->deviceIndependentSize().width(), 220);
}

// Test names come from the font names with spaces and hyphens removed, since gtest names must be
// identifiers.
INSTANTIATE_TEST_SUITE_P(SignatureVaultSheet, TypedSignatureFonts, ::testing::Range(0, 5),
                         [](const auto& info) {
                             QString name = TypedSignatureView::cursiveFonts().at(info.param);
                             return name.remove(QLatin1Char(' ')).remove(QLatin1Char('-')).toStdString();
                         });

// The chips are labelled with plain font names in a fixed order of five.
TEST(SignatureVaultSheet, ChipsShowTheFontNamesWithoutItalic)
{
    VaultFixture f;
    auto sheet = f.sheet();
    QStringList names;
    for (QPushButton* chip : sheet->typedView()->fontChips())
        names << chip->text();
    EXPECT_EQ(names, (QStringList{QStringLiteral("Snell Roundhand"), QStringLiteral("Bradley Hand"), QStringLiteral("Savoye LET"),
                                  QStringLiteral("Zapfino"), QStringLiteral("Georgia")}));
}

// One refusal scenario: the mode, steps that leave nothing to save, and the message expected.
struct RefusalCase {
    const char* name;
    SignatureCreateMode mode;
    std::function<void(SignatureVaultSheet&)> prepare;
    QString message;
};

void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

class NothingToSave : public ::testing::TestWithParam<RefusalCase> {};

// Saving with nothing to save keeps the sheet open, shows the message and leaves the vault folder,
// the vault items and the session unchanged.
TEST_P(NothingToSave, IsRefusedWithAMessageAndWritesNothing)
{
    const RefusalCase c = GetParam();
    VaultFixture f;
    auto sheet = f.sheet();
    sheet->selectMode(c.mode);
    c.prepare(*sheet);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);

    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->errorLabel()->text(), c.message);
    EXPECT_TRUE(sheet->errorLabel()->isVisible());
    EXPECT_TRUE(f.vault->items().isEmpty());
    EXPECT_TRUE(f.pngFiles().isEmpty());
    EXPECT_EQ(f.session->activeSignatureItem(), std::nullopt);
    EXPECT_EQ(f.session->activeTool(), MarkupTool::select);
}

INSTANTIATE_TEST_SUITE_P(
    SignatureVaultSheet, NothingToSave,
    ::testing::Values(
        RefusalCase{"UntouchedPad", SignatureCreateMode::draw, [](SignatureVaultSheet&) {},
                    QStringLiteral("Draw your signature on the pad first.")},
        RefusalCase{"PadWithOnlyClicks", SignatureCreateMode::draw,
                    [](SignatureVaultSheet& s) {
                        // A click without movement leaves the pad empty; switching to initials
                        // changes the wording of the message.
                        QTest::mouseClick(s.drawPad(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
                        s.selectKind(SignatureKind::initials);
                    },
                    QStringLiteral("Draw your initials on the pad first.")},
        RefusalCase{"ClearedPad", SignatureCreateMode::draw,
                    [](SignatureVaultSheet& s) {
                        drawStroke(s.drawPad(), line({40, 40}, {200, 90}, 8));
                        // Clearing after a real stroke must leave nothing to save.
                        QTest::mouseClick(s.clearPadButton(), Qt::LeftButton);
                    },
                    QStringLiteral("Draw your signature on the pad first.")},
        RefusalCase{"EmptyTypedName", SignatureCreateMode::type, [](SignatureVaultSheet& s) { s.typedView()->setTypedText({}); },
                    QStringLiteral("Type a name or initials first.")},
        RefusalCase{"BlankTypedName", SignatureCreateMode::type,
                    [](SignatureVaultSheet& s) { s.typedView()->setTypedText(QStringLiteral("   ")); },
                    QStringLiteral("Type a name or initials first.")},
        RefusalCase{"NoImageChosen", SignatureCreateMode::importPNG, [](SignatureVaultSheet&) {},
                    QStringLiteral("Choose an image file first.")}),
    [](const auto& info) { return std::string(info.param.name); });

// One import scenario: the file name, how to write the file, whether it should read as an image,
// and whether its background stays transparent.
struct ImportCase {
    const char* name;
    const char* fileName;
    std::function<void(const QString&)> write;
    bool readable;
    bool keepsTransparency;
};

void PrintTo(const ImportCase& c, std::ostream* out)
{
    *out << c.name;
}

class ImportedImages : public ::testing::TestWithParam<ImportCase> {};

TEST_P(ImportedImages, ReadableImagesAreSavedAndBrokenFilesRefused)
{
    const ImportCase c = GetParam();
    VaultFixture f;
    auto sheet = f.sheet();
    sheet->selectMode(SignatureCreateMode::importPNG);
    // The file name appears both in the path and in the expected error text.
    const QString path = f.path(QString::fromLatin1(c.fileName));
    c.write(path);
    // Queued before the click, so the scripted panel returns this file for the request the button
    // makes.
    f.panels.openAnswers.push_back({path});
    QTest::mouseClick(sheet->chooseImageButton(), Qt::LeftButton);
    // The click must make exactly one request, of the signature-image kind, for a single file.
    ASSERT_EQ(f.panels.requests.size(), 1u);
    EXPECT_EQ(f.panels.requests.front().kind, FilePanelRequest::Kind::importSignatureImage);
    EXPECT_FALSE(f.panels.requests.front().allowsMultipleSelection);

    if (!c.readable) {
        EXPECT_FALSE(sheet->importedImage());
        EXPECT_EQ(sheet->errorLabel()->text(),
                  QStringLiteral("\u201C%1\u201D is not an image that can be read. Choose a PNG, JPEG, TIFF or HEIC file.")
                      .arg(QString::fromLatin1(c.fileName)));
        // An unreadable file does not fill the label field.
        EXPECT_TRUE(sheet->labelField()->text().isEmpty());
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        EXPECT_TRUE(f.vault->items().isEmpty());
        EXPECT_TRUE(f.pngFiles().isEmpty());
        return;
    }
    ASSERT_TRUE(sheet->importedImage());
    EXPECT_TRUE(sheet->errorLabel()->text().isEmpty());
    // The label is the file name without its extension; for example "scanned signature.jpg" gives
    // "scanned signature".
    EXPECT_EQ(sheet->labelField()->text(), QFileInfo(path).completeBaseName());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    ASSERT_EQ(f.vault->items().size(), 1);
    const SignatureItem item = f.vault->items().front();
    EXPECT_EQ(item.name(), QFileInfo(path).completeBaseName());
    const std::optional<QImage> stored = f.vault->image(item);
    ASSERT_TRUE(stored);
    // The stored image keeps the source's 240 by 80 pixels.
    EXPECT_EQ(stored->size(), QSize(240, 80));
    // Pixel (100, 40) lies inside the bar, and (5, 5) lies on the background: transparent from the
    // PNG, opaque white from the JPEG.
    EXPECT_NEAR(stored->pixelColor(100, 40).blue(), 90, 8);
    EXPECT_EQ(stored->pixelColor(5, 5).alpha(), c.keepsTransparency ? 0 : 255);
}

INSTANTIATE_TEST_SUITE_P(
    SignatureVaultSheet, ImportedImages,
    ::testing::Values(
        ImportCase{"TransparentPNG", "my-initials.png",
                   [](const QString& p) { writeImage(p, sampleImage(true), "PNG"); }, true, true},
        ImportCase{"JPEG", "scanned signature.jpg",
                   [](const QString& p) { writeImage(p, sampleImage(false), "JPG"); }, true, false},
        ImportCase{"BrokenFile", "broken.png", [](const QString& p) { writeFile(p, "\x89PNG\r\n\x1a\nnot really a png"); },
                   false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Cards list the newest item first, mark the armed item as active, and placing a card arms the
// session with it.
TEST(SignatureVaultSheet, CardsListNewestFirstAndPlaceArmsTheSession)
{
    VaultFixture f;
    const auto first = f.vault->addSignature(QStringLiteral("First"), SignatureKind::signature, sampleImage(true));
    // A short pause between the two adds, so the second is the newer one.
    QTest::qWait(5);
    const auto second = f.vault->addSignature(QStringLiteral("Second"), SignatureKind::initials, sampleImage(true));
    ASSERT_TRUE(first && second);
    // The first item is armed before the sheet opens; with newest first its card is at index 1.
    f.session->setActiveSignatureItem(*first);

    auto sheet = f.sheet();
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("Saved in Vault (2)"));
    EXPECT_FALSE(sheet->emptyState()->isVisible());
    ASSERT_EQ(sheet->cards().size(), 2);
    EXPECT_TRUE(sheet->cards().at(0)->findChildren<QLabel*>().size() >= 2);
    QStringList texts;
    for (QLabel* label : sheet->cards().at(0)->findChildren<QLabel*>())
        texts << label->text();
    // Card 0 shows the second item's name and its kind.
    EXPECT_TRUE(texts.contains(QStringLiteral("Second")) && texts.contains(QStringLiteral("Initials"))) << texts.join(',').toStdString();
    EXPECT_FALSE(sheet->isCardActive(0));
    EXPECT_TRUE(sheet->isCardActive(1));

    // Placing card 0 arms the second item, replacing the first one that was armed.
    QTest::mouseClick(sheet->placeButton(0), Qt::LeftButton);
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(f.session->activeSignatureItem(), second);
    EXPECT_EQ(f.session->activeTool(), MarkupTool::signature);
    EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Click anywhere on a page to place Second"));
}

TEST(SignatureVaultSheet, DeleteRemovesTheCardAndItsFile)
{
    VaultFixture f;
    const auto kept = f.vault->addSignature(QStringLiteral("Kept"), SignatureKind::signature, sampleImage(true));
    QTest::qWait(5);
    const auto removed = f.vault->addSignature(QStringLiteral("Removed"), SignatureKind::signature, sampleImage(true));
    ASSERT_TRUE(kept && removed);
    f.session->setActiveSignatureItem(*removed);
    auto sheet = f.sheet();

    // Card 0 holds the newer item; deleting it keeps the sheet open and removes that item's file.
    QTest::mouseClick(sheet->deleteButton(0), Qt::LeftButton);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("Saved in Vault (1)"));
    ASSERT_EQ(sheet->cards().size(), 1);
    EXPECT_EQ(f.pngFiles(), QStringList{kept->imageFileName()});
    // The armed item stays armed; the canvas finds its image gone and asks for another.
    EXPECT_EQ(f.session->activeSignatureItem(), removed);

    // Deleting the last card brings back the empty state.
    QTest::mouseClick(sheet->deleteButton(0), Qt::LeftButton);
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("Saved in Vault (0)"));
    EXPECT_TRUE(sheet->emptyState()->isVisible());
}

// With the vault folder unwritable, both saving and deleting report an error, and the existing
// item and its file survive.
TEST(SignatureVaultSheet, AnUnwritableVaultFolderIsReportedAndKeepsItsItems)
{
    VaultFixture f;
    const auto existing = f.vault->addSignature(QStringLiteral("Existing"), SignatureKind::signature, sampleImage(true));
    ASSERT_TRUE(existing);
    auto sheet = f.sheet();
    sheet->selectMode(SignatureCreateMode::type);
    {
        TestDocuments::UnwritableFolder unwritable(f.vault->storageDirectory());
        // Some systems still allow writing here; the test is skipped then.
        if (!unwritable.isUnwritable())
            GTEST_SKIP() << "this system lets the folder be written";
        // The save is refused with a message, and the session stays unarmed.
        QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_TRUE(sheet->errorLabel()->text().startsWith(QStringLiteral("Could not save to the vault folder")))
            << sheet->errorLabel()->text().toStdString();
        EXPECT_EQ(f.session->activeSignatureItem(), std::nullopt);

        // Deleting is refused as well, so the item and its file remain.
        QTest::mouseClick(sheet->deleteButton(0), Qt::LeftButton);
        EXPECT_TRUE(sheet->errorLabel()->text().startsWith(QStringLiteral("Could not delete \u201CExisting\u201D")))
            << sheet->errorLabel()->text().toStdString();
    }
    // After the block the vault still lists the item and still reads its image.
    EXPECT_EQ(sheet->countLabel()->text(), QStringLiteral("Saved in Vault (1)"));
    EXPECT_EQ(f.vault->items().size(), 1);
    EXPECT_EQ(f.pngFiles(), QStringList{existing->imageFileName()});
    EXPECT_TRUE(f.vault->image(*existing));
}

// A card shows the whole name ("My Drawn Signature" lost its end beside the buttons), and the label
// field its whole placeholder.
TEST(SignatureVaultSheet, NamesAndThePlaceholderShowWhole)
{
    VaultFixture f;
    ASSERT_TRUE(f.vault->addSignature(QStringLiteral("My Drawn Signature"), SignatureKind::signature, sampleImage(true)));
    auto sheet = f.sheet();
    sheet->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
    QApplication::processEvents();
    ASSERT_EQ(sheet->cards().size(), 1);
    QLabel* name = nullptr;
    for (QLabel* label : sheet->cards().at(0)->findChildren<QLabel*>()) {
        if (label->text() == QStringLiteral("My Drawn Signature"))
            name = label;
    }
    ASSERT_NE(name, nullptr) << "the card shows the name as it is";
    // A wrapping name needs the height its text takes at its width; a one-line name needs its size
    // hint, in both height and width.
    const int needed = name->wordWrap() ? name->heightForWidth(name->width()) : name->sizeHint().height();
    EXPECT_GE(name->height(), needed);
    if (!name->wordWrap())
        EXPECT_GE(name->width(), name->sizeHint().width());
    QLineEdit* field = sheet->labelField();
    // The same 8-pixel allowance for field margins that cutOffControls uses.
    EXPECT_GE(field->width(), field->fontMetrics().horizontalAdvance(field->placeholderText()) + 8);
}
