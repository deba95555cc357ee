// Arbitrary bytes as the signature vault's manifest: loading, reading the images it names, and
// deleting every item must never touch a file outside the vault folder.
#include "Models/SignatureVaultStore.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The temporary folder holds the vault folder and, beside it, outside.png; it is made once and
// kept for the whole fuzzing run.
QTemporaryDir* root = nullptr;
// The bytes of outside.png read back from disk, so every vault gets a signature.png with the same
// content as the file that must survive outside it.
QByteArray samplePNG;

// Aborting makes the fuzzer record the input as a crash, with the broken invariant printed first.
void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant failed: %s\n", what);
        std::abort();
    }
}

QString outsidePath() { return root->filePath(QStringLiteral("outside.png")); }
QString vaultPath() { return root->filePath(QStringLiteral("vault")); }

// Each input starts from an emptied vault that holds only signature.png and the input as its
// manifest, so no run depends on files an earlier run left behind.
void resetVault(const QByteArray& manifest)
{
    QDir(vaultPath()).removeRecursively();
    QDir().mkpath(vaultPath());
    QFile image(QDir(vaultPath()).filePath(QStringLiteral("signature.png")));
    image.open(QIODevice::WriteOnly);
    image.write(samplePNG);
    image.close();
    QFile file(QDir(vaultPath()).filePath(trelk::SignatureVaultStore::manifestFileName()));
    file.open(QIODevice::WriteOnly);
    file.write(manifest);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = new QTemporaryDir();
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(Qt::black);
    image.save(QDir(root->path()).filePath(QStringLiteral("outside.png")), "PNG");
    QFile file(outsidePath());
    file.open(QIODevice::ReadOnly);
    samplePNG = file.readAll();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The raw input bytes, whatever they are, become the manifest file's whole content.
    resetVault(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    bool hadItems = false;
    {
        // The store lives in its own scope, so it is destroyed before the outside file is checked
        // and before the manifest is loaded again.
        trelk::SignatureVaultStore store(vaultPath());
        const QList<trelk::SignatureItem> items = store.items();
        hadItems = !items.isEmpty();
        for (const trelk::SignatureItem& item : items) {
            // Serializing an item and parsing it back must give an equal item, or a saved manifest
            // would not load as it was.
            const auto copy = trelk::SignatureItem::fromJson(item.toJson());
            check(copy.has_value() && *copy == item, "a loaded item survives its manifest form");
            (void)store.image(item);
        }
        for (const trelk::SignatureItem& item : items)
            store.deleteItem(item.id());
        check(store.items().isEmpty(), "every item deleted");
    }
    check(QFile::exists(outsidePath()), "nothing outside the vault folder is removed");
    // Only when the first load found items were deletions made, so only then is a fresh load from
    // the saved manifest expected to be empty.
    if (hadItems) {
        trelk::SignatureVaultStore reloaded(vaultPath());
        check(reloaded.items().isEmpty(), "deletions are saved");
    }
    return 0;
}
