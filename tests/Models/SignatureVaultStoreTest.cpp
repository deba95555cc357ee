/*
 * Exercises SignatureVaultStore, which keeps signature images as PNG files in one folder and lists
 * them in a compact JSON manifest named vault.json, sorted newest first. Tests cover adding,
 * reopening, sorting and deleting, and they check that file names from an edited manifest never
 * reach outside the folder. Other tests check that an unreadable manifest is moved aside to
 * vault.json.corrupt-* before the next write, and that several stores or threads on one folder
 * lose no change. The SignatureRendering tests check the static helpers that draw a stroke pad or
 * a typed name into a transparent image at a device pixel ratio of 2, and that pick a script font.
 * Each fixture test works in a fresh QTemporaryDir, so no state carries over between tests.
 */
#include "Models/SignatureVaultStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Support/QtPrinters.h"

namespace trelk {
namespace {

// Matches a whole file name made of an upper-case hex UUID in 8-4-4-4-12 groups followed by
// ".png", the form the store gives each image.
const QRegularExpression upperUuidPng(
    QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.png$"));

// Returns a transparent image with ink on one row only, at height / 2, from x = 10 to width - 11.
// For the default 120 x 40 that is a 100-pixel line on row 20, so the image has ink and is not
// null.
QImage sampleImage(const QColor& color = QColor(30, 28, 26), int width = 120, int height = 40)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int x = 10; x < width - 10; ++x)
        image.setPixelColor(x, height / 2, color);
    return image;
}

// A file that cannot be opened reads as an empty array, so manifest() gives an empty array both
// for a missing manifest and for an empty one; tests that must tell these apart also check that
// the file exists.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    // An ASSERT in a void helper returns only from this helper, so the calling test goes on after
    // the failure is recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(data);
}

// Builds one manifest record with the same five keys the store writes; kind defaults to
// "Signature" so that only the unknown-kind case needs to pass it.
QJsonObject record(const QString& id, const QString& name, const QString& fileName, double createdAt,
                   const QString& kind = QStringLiteral("Signature"))
{
    return QJsonObject{{"id", id}, {"name", name}, {"kind", kind}, {"imageFileName", fileName}, {"createdAt", createdAt}};
}

// The bounding box of the pixels with any ink, in pixels.
QRect inkBounds(const QImage& image)
{
    // Starts as a null rectangle and grows by a 1 x 1 rectangle for each pixel with alpha above
    // zero, so an image with no ink gives an empty rectangle.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

// Every test gets a new temporary directory, which is deleted with the fixture; the vault folder
// sits two levels below it and is not created in advance.
class SignatureVaultStoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(temporary.isValid()); }

    QString vaultPath() const { return temporary.filePath(QStringLiteral("TrelkPDF/SignatureVault")); }
    QString manifestPath() const { return QDir(vaultPath()).filePath(QStringLiteral("vault.json")); }

    // An invalid or non-array document gives an empty array here, the same as a manifest with no
    // records.
    QJsonArray manifest() const { return QJsonDocument::fromJson(readFile(manifestPath())).array(); }

    void writeManifest(const QJsonArray& records) const
    {
        // The folder is created first because these tests write a manifest before any store has
        // run.
        QDir().mkpath(vaultPath());
        writeFile(manifestPath(), QJsonDocument(records).toJson(QJsonDocument::Compact));
    }

    QStringList corruptCopies() const
    {
        // Lists the moved-aside manifests by their fixed prefix, whatever suffix the store adds.
        return QDir(vaultPath()).entryList({QStringLiteral("vault.json.corrupt-*")}, QDir::Files);
    }

    QTemporaryDir temporary;
};

TEST_F(SignatureVaultStoreTest, FirstStartCreatesTheFolderAndWritesNoManifest)
{
    ASSERT_FALSE(QFileInfo::exists(vaultPath()));
    SignatureVaultStore store(vaultPath());
    EXPECT_EQ(store.storageDirectory(), vaultPath());
    EXPECT_TRUE(QFileInfo(vaultPath()).isDir());
    EXPECT_TRUE(store.items().isEmpty());
    // The store creates the folder at construction but writes no manifest until something changes.
    EXPECT_FALSE(QFileInfo::exists(manifestPath()));
}

TEST_F(SignatureVaultStoreTest, DefaultFolderIsUnderTheUserDataLocation)
{
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    const bool hadPrevious = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    // On XDG platforms the user data location follows XDG_DATA_HOME, so the default folder ends up
    // inside the temporary directory; the old value is restored below so later tests see the real
    // environment.
    qputenv("XDG_DATA_HOME", temporary.path().toLocal8Bit());
    {
        SignatureVaultStore store;
        // Both sides go through cleanPath so that separators or trailing slashes do not cause a
        // mismatch.
        EXPECT_EQ(QDir::cleanPath(store.storageDirectory()), QDir::cleanPath(vaultPath()));
        EXPECT_TRUE(QFileInfo(vaultPath()).isDir());
        // An empty path falls back to the same default folder as the default constructor.
        SignatureVaultStore unnamed{QString()};
        EXPECT_EQ(unnamed.storageDirectory(), store.storageDirectory());
    }
    if (hadPrevious)
        qputenv("XDG_DATA_HOME", previous);
    else
        qunsetenv("XDG_DATA_HOME");
}

TEST_F(SignatureVaultStoreTest, AddStoresAPngAndAManifestOfFiveKeyRecords)
{
    SignatureVaultStore store(vaultPath());
    QSignalSpy changes(&store, &SignatureVaultStore::itemsChanged);

    const struct {
        const char* name;
        SignatureKind kind;
        const char* storedName;
    } table[] = {
        {"", SignatureKind::signature, "Signature"},
        {"", SignatureKind::initials, "Initials"},
        {"   ", SignatureKind::signature, "   "},
        {"Ada Lovelace", SignatureKind::signature, "Ada Lovelace"},
    };
    for (const auto& entry : table) {
        const std::optional<SignatureItem> item =
            store.addSignature(QString::fromUtf8(entry.name), entry.kind, sampleImage());
        ASSERT_TRUE(item.has_value());
        EXPECT_EQ(item->name(), QString::fromUtf8(entry.storedName));
        EXPECT_EQ(item->kind(), entry.kind);
        // Each add puts the new item at the front of items().
        EXPECT_EQ(store.items().front(), *item) << "the new item comes first";

        EXPECT_TRUE(upperUuidPng.match(item->imageFileName()).hasMatch()) << item->imageFileName().toStdString();
        // The image file name is derived from the id, so one record always points at its own file.
        EXPECT_EQ(item->imageFileName(), SignatureItem::uuidString(item->id()) + ".png");
        const QString imagePath = QDir(vaultPath()).filePath(item->imageFileName());
        // The eight bytes checked are the standard PNG file signature.
        EXPECT_TRUE(readFile(imagePath).startsWith("\x89PNG\r\n\x1a\n"));
        const QImage decoded(imagePath);
        ASSERT_FALSE(decoded.isNull());
        EXPECT_EQ(decoded.size(), QSize(120, 40));
    }
    // There is one itemsChanged per successful add.
    EXPECT_EQ(changes.count(), 4);

    const QJsonArray records = manifest();
    ASSERT_EQ(records.size(), 4);
    for (qsizetype index = 0; index < records.size(); ++index) {
        const QJsonObject object = records.at(index).toObject();
        QStringList keys = object.keys();
        keys.sort();
        EXPECT_EQ(keys, (QStringList{"createdAt", "id", "imageFileName", "kind", "name"}));
        EXPECT_TRUE(object.value("createdAt").isDouble());
        // Manifest order matches items() order, newest first.
        EXPECT_EQ(object.value("id").toString(), SignatureItem::uuidString(store.items().at(index).id()));
        EXPECT_EQ(object.value("id").toString(), object.value("id").toString().toUpper());
    }
    // Ada Lovelace was added last and so comes first, while the first add (blank name, stored as
    // "Signature") comes last at index 3, and the second add (Initials) comes at index 2.
    EXPECT_EQ(records.at(0).toObject().value("name").toString(), QStringLiteral("Ada Lovelace"));
    EXPECT_EQ(records.at(3).toObject().value("name").toString(), QStringLiteral("Signature"));
    EXPECT_EQ(records.at(2).toObject().value("kind").toString(), QStringLiteral("Initials"));
    // Written compactly.
    EXPECT_FALSE(readFile(manifestPath()).contains('\n'));
}

TEST_F(SignatureVaultStoreTest, ReopenedStoreListsTheSameItemsNewestFirst)
{
    QList<SignatureItem> added;
    {
        SignatureVaultStore store(vaultPath());
        for (int index = 0; index < 3; ++index) {
            // Prepending mirrors the store's newest-first order, so the list can be compared
            // directly.
            added.prepend(*store.addSignature(QStringLiteral("Item %1").arg(index), SignatureKind::signature,
                                              sampleImage()));
        }
        EXPECT_EQ(store.items(), added);
    }
    SignatureVaultStore reopened(vaultPath());
    // A new store on the same folder rebuilds the same list, ids and all, from the manifest.
    EXPECT_EQ(reopened.items(), added);
    ASSERT_TRUE(reopened.image(reopened.items().front()).has_value());
}

TEST_F(SignatureVaultStoreTest, ManifestInAnyOrderIsSortedNewestFirstKeepingTies)
{
    const QString a = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
    const QString b = QStringLiteral("BBBBBBBB-0000-4000-8000-000000000002");
    const QString c = QStringLiteral("CCCCCCCC-0000-4000-8000-000000000003");
    const QString d = QStringLiteral("DDDDDDDD-0000-4000-8000-000000000004");
    // createdAt values 100, 500.25, 900.5 and 500.25 must sort to 900.5, 500.25 (b), 500.25 (d),
    // 100; b stays before d as in the file, so the sort is stable on ties.
    writeManifest({record(a, "old", a + ".png", 100.0), record(b, "tie first", b + ".png", 500.25),
                   record(c, "newest", c + ".png", 900.5), record(d, "tie second", d + ".png", 500.25)});
    const QByteArray before = readFile(manifestPath());

    SignatureVaultStore store(vaultPath());
    QStringList names;
    for (const SignatureItem& item : store.items())
        names << item.name();
    EXPECT_EQ(names, (QStringList{"newest", "tie first", "tie second", "old"}));
    // Sorting happens only in memory; a load never rewrites the file.
    EXPECT_EQ(readFile(manifestPath()), before) << "loading writes nothing";
    EXPECT_TRUE(corruptCopies().isEmpty());
}

TEST_F(SignatureVaultStoreTest, DeleteRemovesTheImageAndEveryRecordWithItsId)
{
    SignatureVaultStore store(vaultPath());
    const SignatureItem keep = *store.addSignature("Keep", SignatureKind::signature, sampleImage());
    const SignatureItem gone = *store.addSignature("Gone", SignatureKind::initials, sampleImage());
    const QString gonePath = QDir(vaultPath()).filePath(gone.imageFileName());
    ASSERT_TRUE(QFileInfo::exists(gonePath));

    QSignalSpy changes(&store, &SignatureVaultStore::itemsChanged);
    store.deleteItem(gone.id());
    // The image file is removed along with the record.
    EXPECT_FALSE(QFileInfo::exists(gonePath));
    EXPECT_EQ(store.items(), QList<SignatureItem>{keep});
    EXPECT_EQ(manifest().size(), 1);
    EXPECT_EQ(changes.count(), 1);

    // Nothing matches any more: still one notification and a rewritten manifest.
    store.deleteItem(gone.id());
    // Deleting an unknown id still emits itemsChanged and rewrites the manifest.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(store.items().size(), 1);

    // An image removed by hand does not keep the record alive.
    ASSERT_TRUE(QFile::remove(QDir(vaultPath()).filePath(keep.imageFileName())));
    // image() reports no image once the file is gone, but the record stays listed until it is
    // deleted.
    EXPECT_FALSE(store.image(keep).has_value());
    store.deleteItem(keep.id());
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_EQ(manifest().size(), 0);
    // After the last delete the manifest holds an empty array rather than being removed.
    EXPECT_TRUE(QFileInfo::exists(manifestPath()));
}

// A manifest is a plain file anyone can edit: the names in it must never reach outside the folder.
TEST_F(SignatureVaultStoreTest, FileNamesFromTheManifestStayInsideTheFolder)
{
    // This file sits one folder above the vault, which is where "../victim.png" would resolve.
    const QString victim = temporary.filePath(QStringLiteral("TrelkPDF/victim.png"));
    const QString absoluteVictim = temporary.filePath(QStringLiteral("absolute-victim.png"));
    QDir().mkpath(vaultPath());
    ASSERT_TRUE(sampleImage().save(victim));
    ASSERT_TRUE(sampleImage().save(absoluteVictim));
    const QString subfolder = QDir(vaultPath()).filePath(QStringLiteral("sub"));
    QDir().mkpath(subfolder);
    ASSERT_TRUE(sampleImage().save(QDir(subfolder).filePath(QStringLiteral("nested.png"))));

    const QStringList unsafeNames = {
        QStringLiteral("../victim.png"), absoluteVictim, QStringLiteral("sub/nested.png"),
        QStringLiteral(".."),            QStringLiteral("."),  QString(),
    };
    QJsonArray records;
    for (int index = 0; index < unsafeNames.size(); ++index) {
        // index + 10 gives two digits, so the last UUID group keeps its 12 digits, e.g. index 0
        // ends in "000000000010"; createdAt of 1000 - index keeps the list in table order.
        records.append(record(QStringLiteral("00000000-0000-4000-8000-0000000000%1").arg(index + 10),
                              QStringLiteral("Entry %1").arg(index), unsafeNames.at(index), 1000.0 - index));
    }
    writeManifest(records);

    SignatureVaultStore store(vaultPath());
    ASSERT_EQ(store.items().size(), unsafeNames.size()) << "the records stay listed so they can be deleted";
    const QList<SignatureItem> items = store.items();
    for (const SignatureItem& item : items) {
        // No name with a path, a separator, a dot entry or nothing at all yields an image.
        EXPECT_FALSE(store.image(item).has_value()) << item.imageFileName().toStdString();
        store.deleteItem(item.id());
    }
    EXPECT_TRUE(store.items().isEmpty());
    // Deleting the records left every file and folder outside the vault, and the nested one, in
    // place.
    EXPECT_TRUE(QFileInfo::exists(victim));
    EXPECT_TRUE(QFileInfo::exists(absoluteVictim));
    EXPECT_TRUE(QFileInfo::exists(QDir(subfolder).filePath(QStringLiteral("nested.png"))));
    EXPECT_TRUE(QFileInfo(vaultPath()).isDir());
    EXPECT_TRUE(QFileInfo(subfolder).isDir());
}

// A record may name the manifest itself, a file kept beside it, or another record's image: deleting
// it removes none of them, and every other signature stays.
TEST_F(SignatureVaultStoreTest, DeletingAnItemRemovesOnlyAnImageOfItsOwn)
{
    QDir().mkpath(vaultPath());
    const QString good = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001.png");
    const QString setAside = QStringLiteral("vault.json.corrupt-20250101-000000");
    ASSERT_TRUE(sampleImage().save(QDir(vaultPath()).filePath(good)));
    writeFile(QDir(vaultPath()).filePath(setAside), "kept for recovery");
    // Entries 0 and 4 share one real image; 1 to 3 name the manifest, a lock file name and the
    // set-aside copy.
    const QStringList names = {good, QStringLiteral("vault.json"), QStringLiteral("vault.json.lock"), setAside, good};
    QJsonArray records;
    for (int index = 0; index < names.size(); ++index)
        records.append(record(QStringLiteral("00000000-0000-4000-8000-0000000000%1").arg(index + 10),
                              QStringLiteral("Entry %1").arg(index), names.at(index), 1000.0 - index));
    writeManifest(records);

    SignatureVaultStore store(vaultPath());
    ASSERT_EQ(store.items().size(), names.size());
    // Items 1 to 3 name files that are not signature images, so image() gives none for them.
    for (qsizetype index = 1; index <= 3; ++index)
        EXPECT_FALSE(store.image(store.items().at(index)).has_value()) << names.at(index).toStdString();
    // Item 4 shares the real file with item 0, so it still loads.
    EXPECT_TRUE(store.image(store.items().at(4)).has_value());

    // Each delete takes an item straight from the store's own list, which the delete replaces.
    for (int deleted = 0; deleted < 4; ++deleted) {
        const SignatureItem& last = store.items().back();
        store.deleteItem(last.id());
        ASSERT_TRUE(QFileInfo::exists(manifestPath()));
        // A fresh store reads the manifest back, showing that each delete reached the file and not
        // only memory.
        EXPECT_EQ(SignatureVaultStore(vaultPath()).items().size(), names.size() - deleted - 1);
        // The shared image survives while item 0 still refers to it.
        EXPECT_TRUE(QFileInfo::exists(QDir(vaultPath()).filePath(good))) << "its image is another record's too";
    }
    EXPECT_EQ(readFile(QDir(vaultPath()).filePath(setAside)), QByteArray("kept for recovery"));
    store.deleteItem(store.items().front().id());
    // Once no record refers to the shared image any more, deleting the last one removes it.
    EXPECT_FALSE(QFileInfo::exists(QDir(vaultPath()).filePath(good)));
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_EQ(manifest().size(), 0);
}

// A manifest that cannot be read holds the user's signatures: it is moved aside, never overwritten.
TEST_F(SignatureVaultStoreTest, UnreadableManifestIsKeptAsideBeforeTheNextWrite)
{
    const QString good = QStringLiteral("AAAAAAAA-0000-4000-8000-000000000001");
    const struct {
        const char* what;
        QByteArray contents;
        bool viaDelete;
    } table[] = {
        {"not JSON", "{\"truncated\": [", false},
        {"empty file", "", false},
        {"object instead of array", "{\"id\":\"x\"}", false},
        {"one record with an unknown kind",
         QJsonDocument(QJsonArray{record(good, "Ok", good + ".png", 10),
                                  record(good, "Bad", good + ".png", 20, "Stamp")})
             .toJson(QJsonDocument::Compact),
         false},
        {"one record without createdAt", "[{\"id\":\"" + good.toLatin1()
                                              + "\",\"name\":\"n\",\"kind\":\"Signature\",\"imageFileName\":\"f.png\"}]",
         true},
    };
    for (const auto& entry : table) {
        SCOPED_TRACE(entry.what);
        // Each row starts from an empty folder so that copies from earlier rows are not counted.
        QDir(vaultPath()).removeRecursively();
        QDir().mkpath(vaultPath());
        writeFile(manifestPath(), entry.contents);

        SignatureVaultStore store(vaultPath());
        EXPECT_TRUE(store.items().isEmpty());
        // A failed load leaves the file untouched and sets nothing aside; only a write does.
        EXPECT_EQ(readFile(manifestPath()), entry.contents) << "loading leaves the file alone";
        EXPECT_TRUE(corruptCopies().isEmpty());

        if (entry.viaDelete) {
            // A random id matches nothing, yet the delete still writes, which is enough to make
            // the store set the bad file aside.
            store.deleteItem(QUuid::createUuid());
        } else {
            ASSERT_TRUE(store.addSignature("New", SignatureKind::signature, sampleImage()).has_value());
        }

        const QStringList copies = corruptCopies();
        ASSERT_EQ(copies.size(), 1);
        // The one copy holds the original bytes unchanged.
        EXPECT_EQ(readFile(QDir(vaultPath()).filePath(copies.front())), entry.contents);
        // The delete writes an empty list, while the add writes the new item.
        EXPECT_EQ(manifest().size(), entry.viaDelete ? 0 : 1);

        // Once set aside, later writes replace the new manifest as usual.
        ASSERT_TRUE(store.addSignature("Another", SignatureKind::initials, sampleImage()).has_value());
        // The new manifest reads correctly, so no second copy is made.
        EXPECT_EQ(corruptCopies().size(), 1);
        EXPECT_EQ(manifest().size(), entry.viaDelete ? 1 : 2);
    }
}

TEST_F(SignatureVaultStoreTest, TwoStoresOnOneFolderLoseNoAddOrDelete)
{
    // Both read the same (empty) vault at start, as two program instances do.
    SignatureVaultStore first(vaultPath());
    // Both stores load before either writes, so each starts with an empty list in memory.
    SignatureVaultStore second(vaultPath());
    const SignatureItem a = *first.addSignature("A", SignatureKind::signature, sampleImage());
    const SignatureItem b = *second.addSignature("B", SignatureKind::initials, sampleImage());
    // The second add did not overwrite the first, so a write merges with what is already on disk.
    EXPECT_EQ(manifest().size(), 2);
    // The second store's list also picks up the first store's item after its own write.
    EXPECT_EQ(second.items(), (QList<SignatureItem>{b, a}));

    // A delete by one store is not undone by the other's next write.
    first.deleteItem(b.id());
    const SignatureItem c = *second.addSignature("C", SignatureKind::signature, sampleImage());
    // B stays deleted, because the second store's write started from the manifest on disk and not
    // from its old list.
    EXPECT_EQ(second.items(), (QList<SignatureItem>{c, a}));
    EXPECT_EQ(SignatureVaultStore(vaultPath()).items(), (QList<SignatureItem>{c, a}));
    // The first store's delete also removed B's image file.
    EXPECT_FALSE(QFileInfo::exists(QDir(vaultPath()).filePath(b.imageFileName())));
    second.deleteItem(a.id());
    EXPECT_EQ(SignatureVaultStore(vaultPath()).items(), QList<SignatureItem>{c});
}

TEST_F(SignatureVaultStoreTest, WritersOnSeveralThreadsKeepEveryItem)
{
    // Four writers of ten adds each should leave exactly 40 records.
    constexpr int writers = 4;
    constexpr int itemsPerWriter = 10;
    std::vector<std::thread> threads;
    for (int writer = 0; writer < writers; ++writer) {
        threads.emplace_back([this, writer] {
            // Each thread has its own store; the folder and its files are all they share.
            SignatureVaultStore store(vaultPath());
            for (int index = 0; index < itemsPerWriter; ++index)
                store.addSignature(QStringLiteral("%1-%2").arg(writer).arg(index), SignatureKind::signature, sampleImage());
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // A count below 40 would mean one writer's manifest overwrote another's.
    EXPECT_EQ(SignatureVaultStore(vaultPath()).items().size(), writers * itemsPerWriter);
}

TEST_F(SignatureVaultStoreTest, AddRefusesWhatItCannotStore)
{
    SignatureVaultStore store(vaultPath());
    QSignalSpy changes(&store, &SignatureVaultStore::itemsChanged);
    // A null image is refused before anything is written, so there is no manifest and no signal.
    EXPECT_FALSE(store.addSignature("Empty", SignatureKind::signature, QImage()).has_value());
    EXPECT_TRUE(store.items().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(manifestPath()));
    EXPECT_EQ(changes.count(), 0);

    // A folder that cannot exist: its parent is a plain file.
    const QString blocker = temporary.filePath(QStringLiteral("blocker"));
    writeFile(blocker, "not a folder");
    // This folder cannot be created because "blocker" is a plain file.
    SignatureVaultStore blocked(QDir(blocker).filePath(QStringLiteral("SignatureVault")));
    EXPECT_TRUE(blocked.items().isEmpty());
    // The add fails, and items stays empty.
    EXPECT_FALSE(blocked.addSignature("Blocked", SignatureKind::signature, sampleImage()).has_value());
    EXPECT_TRUE(blocked.items().isEmpty());
}

TEST_F(SignatureVaultStoreTest, ImageReadsTheFileAtItsPointSize)
{
    SignatureVaultStore store(vaultPath());
    // A single horizontal stroke of 100 points.
    const std::optional<QImage> drawn =
        SignatureVaultStore::renderDrawnSignature({{{10, 50}, {110, 50}}}, QSizeF(400, 200), Qt::black, 3.2);
    ASSERT_TRUE(drawn.has_value());
    const SignatureItem item = *store.addSignature("Drawn", SignatureKind::signature, *drawn);

    const std::optional<QImage> loaded = store.image(item);
    ASSERT_TRUE(loaded.has_value());
    // 272 x 72 pixels at ratio 2 is the 136 x 36-point size of the drawn image, so image()
    // restores the ratio it was rendered with.
    EXPECT_EQ(loaded->size(), QSize(272, 72));
    EXPECT_DOUBLE_EQ(loaded->devicePixelRatio(), 2.0);
    // The pixels match; both sides are converted because the loaded format may differ.
    EXPECT_EQ(loaded->convertToFormat(QImage::Format_ARGB32_Premultiplied),
              drawn->convertToFormat(QImage::Format_ARGB32_Premultiplied));

    const SignatureItem plain = *store.addSignature("Plain", SignatureKind::initials, sampleImage());
    // An image added at ratio 1 loads at ratio 1.
    EXPECT_DOUBLE_EQ(store.image(plain)->devicePixelRatio(), 1.0);

    // Not an image, and missing: no image, and nothing cached.
    writeFile(QDir(vaultPath()).filePath(plain.imageFileName()), "garbage");
    // A file that does not decode gives no image, so an earlier successful read of the same item
    // is not reused.
    EXPECT_FALSE(store.image(plain).has_value());
    QFile::remove(QDir(vaultPath()).filePath(item.imageFileName()));
    EXPECT_FALSE(store.image(item).has_value());
}

TEST(SignatureRendering, DrawnStrokeIsCroppedWithAMargin)
{
    const QColor ink(191, 54, 43);
    const std::optional<QImage> image =
        SignatureVaultStore::renderDrawnSignature({{{10, 50}, {110, 50}}}, QSizeF(500, 180), ink, 3.2);
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->size(), QSize(272, 72));
    EXPECT_DOUBLE_EQ(image->devicePixelRatio(), 2.0);
    // Width is 100 points of stroke plus 18 on each side, or 136; height is 0 plus 18 on each
    // side, or 36; both doubled in pixels.
    EXPECT_EQ(image->deviceIndependentSize(), QSizeF(136, 36));

    // The stroke lies 18 points from the left and from the bottom; round caps reach 1.6 points further.
    const QRect ink2x = inkBounds(*image);
    // 18 points is 36 pixels, and the 1.6-point round cap is 3.2 pixels, so ink starts near x =
    // 32.8 and ends near 239.2.
    EXPECT_NEAR(ink2x.left(), 36 - 3.2, 1.5);
    EXPECT_NEAR(ink2x.right() + 1, 236 + 3.2, 1.5);
    // The stroke is centred at 36 pixels, halfway down the 72-pixel image.
    EXPECT_NEAR((ink2x.top() + ink2x.bottom() + 1) / 2.0, 72 - 36, 1.0);
    // Pixel (136, 36) is the middle of the stroke, so it carries the ink colour at full alpha.
    const QColor middle = image->pixelColor(136, 36);
    EXPECT_EQ(middle.alpha(), 255);
    EXPECT_EQ(middle.rgb(), ink.rgb());
    // The corner lies inside the margin and stays transparent.
    EXPECT_EQ(qAlpha(image->pixel(2, 2)), 0);

    // The pad's size does not change anything.
    EXPECT_EQ(SignatureVaultStore::renderDrawnSignature({{{10, 50}, {110, 50}}}, QSizeF(10, 10), ink, 3.2), image);
}

TEST(SignatureRendering, DrawnSignatureSizesAndEmptyPads)
{
    const QList<QList<QPointF>> onePointStrokes = {{{5, 5}}, {{40, 40}}, {}};
    // Strokes with fewer than two points draw nothing, so a pad made only of them, like an empty
    // pad, gives no image.
    EXPECT_FALSE(SignatureVaultStore::renderDrawnSignature(onePointStrokes, {300, 100}, Qt::black, 3.2));
    EXPECT_FALSE(SignatureVaultStore::renderDrawnSignature({}, {300, 100}, Qt::black, 3.2));

    const struct {
        QList<QList<QPointF>> strokes;
        QSize pixels;
    } table[] = {
        {{{{0, 0}, {1, 0}}}, QSize(80, 72)},                                  // at least 40 x 30 points
        {{{{0, 0}, {0, 1}}}, QSize(80, 74)},
        {{{{20, 30}, {60, 90}, {100, 40}}, {{7, 7}}}, QSize(2 * 116, 2 * 96)}, // one-point strokes are ignored
        {{{{0, 0}, {10, 10}}, {{200, 100}, {210, 120}}}, QSize(2 * 246, 2 * 156)},
    };
    for (const auto& entry : table) {
        const std::optional<QImage> image =
            SignatureVaultStore::renderDrawnSignature(entry.strokes, {300, 100}, Qt::black, 3.2);
        ASSERT_TRUE(image.has_value());
        EXPECT_EQ(image->size(), entry.pixels);
        EXPECT_FALSE(inkBounds(*image).isEmpty());
    }
}

TEST(SignatureRendering, TypedSignatureIsCentredOnATransparentImage)
{
    const QString noSuchFont = QStringLiteral("No Such Script Font");
    const QColor ink(31, 28, 26);
    // An unknown family falls back to another font, so the name is still drawn.
    const QImage image = SignatureVaultStore::renderTypedSignature("Jo", noSuchFont, ink, 68);
    ASSERT_FALSE(image.isNull());
    EXPECT_DOUBLE_EQ(image.devicePixelRatio(), 2.0);
    // Even a short name gets an image of at least 220 x 90 points.
    EXPECT_GE(image.deviceIndependentSize().width(), 220);
    EXPECT_GE(image.deviceIndependentSize().height(), 90);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);

    const QRect ink2x = inkBounds(image);
    ASSERT_FALSE(ink2x.isEmpty());
    // The ink is centred within a tenth of the width and a fifth of the height.
    EXPECT_NEAR(ink2x.center().x(), image.width() / 2.0, 0.1 * image.width());
    EXPECT_NEAR(ink2x.center().y(), image.height() / 2.0, 0.2 * image.height());
    bool sawInk = false;
    for (int y = 0; y < image.height() && !sawInk; ++y) {
        for (int x = 0; x < image.width() && !sawInk; ++x) {
            // Fully opaque pixels carry the exact ink colour; only the edges are blended.
            if (qAlpha(image.pixel(x, y)) == 255) {
                EXPECT_EQ(image.pixelColor(x, y).rgb(), ink.rgb());
                sawInk = true;
            }
        }
    }
    EXPECT_TRUE(sawInk);

    // A long name grows the image by its width plus 24 points on each side.
    const QString longName = QStringLiteral("Alexandra Konstantinopoulou-Worthington");
    const QImage wide = SignatureVaultStore::renderTypedSignature(longName, noSuchFont, ink, 68);
    const double textWidth = QFontMetricsF(SignatureVaultStore::signatureFont(noSuchFont, 68)).horizontalAdvance(longName);
    // Expected width is the text advance rounded up plus 24 points on each side, e.g. an advance
    // of 1000.3 gives 1049.
    EXPECT_NEAR(wide.deviceIndependentSize().width(), std::ceil(textWidth) + 48, 0.5);
}

TEST(SignatureRendering, BlankTextDrawsTheWordSignature)
{
    const QString font = QStringLiteral("Snell Roundhand");
    const QImage word = SignatureVaultStore::renderTypedSignature("Signature", font, Qt::black, 68);
    for (const char* blank : {"", "   ", " \n\t "})
        EXPECT_EQ(SignatureVaultStore::renderTypedSignature(QString::fromUtf8(blank), font, Qt::black, 68), word);
    // Spaces around a real name are drawn and measured.
    EXPECT_GT(SignatureVaultStore::renderTypedSignature("   Mary Ann Evans   ", font, Qt::black, 68).width(),
              SignatureVaultStore::renderTypedSignature("Mary Ann Evans", font, Qt::black, 68).width());
}

TEST(SignatureRendering, ScriptFontsResolveThroughOneTable)
{
    const QFont fallback = SignatureVaultStore::signatureFont(QStringLiteral("No Such Script Font"), 68);
    EXPECT_FALSE(SignatureVaultStore::isSignatureFontInstalled(QStringLiteral("No Such Script Font")));
    // The fallback keeps the requested pixel size and is upright at normal weight.
    EXPECT_EQ(fallback.pixelSize(), 68);
    EXPECT_FALSE(fallback.italic());
    EXPECT_EQ(fallback.weight(), QFont::Normal);

    const struct {
        const char* name;
        QStringList families;
        bool italic;
    } table[] = {
        {"Snell Roundhand", {"Ecolier_court", "TeX Gyre Chorus"}, false},
        {"Bradley Hand", {"DkgHandwriting", "Dancing Script"}, false},
        {"Savoye LET", {"Dancing Script", "TeX Gyre Chorus"}, false},
        {"Zapfino", {"TeX Gyre Chorus", "Z003"}, false},
        {"Georgia-Italic", {"C059", "TeX Gyre Schola"}, true},
    };
    const QString latin = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz.-'");
    for (const auto& entry : table) {
        const QString name = QString::fromLatin1(entry.name);
        const QFont font = SignatureVaultStore::signatureFont(name, 40);
        EXPECT_EQ(font.pixelSize(), 40);
        // On systems without the face, the name resolves to the same family as the fallback.
        if (!SignatureVaultStore::isSignatureFontInstalled(name)) {
            EXPECT_EQ(font.family(), fallback.family()) << entry.name;
            continue;
        }
        // Fontconfig may add the foundry: "C059 [UKWN]".
        const QFontInfo resolved(font);
        const bool known = std::any_of(entry.families.begin(), entry.families.end(),
                                       [&](const QString& family) { return resolved.family().startsWith(family); });
        EXPECT_TRUE(known) << entry.name << " -> " << resolved.family().toStdString();
        EXPECT_EQ(resolved.italic(), entry.italic) << entry.name;
        // A face with missing letters would mix in glyphs of another font in the middle of a name.
        const QFontMetrics metrics(font);
        // Every letter, space and punctuation mark a Latin name may use must be in the chosen
        // face.
        for (const QChar character : latin)
            EXPECT_TRUE(metrics.inFont(character)) << entry.name << " lacks " << character.toLatin1();
    }
}

} // namespace
} // namespace trelk
