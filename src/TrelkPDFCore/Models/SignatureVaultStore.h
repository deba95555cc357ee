#pragma once

#include "Models/SignatureItem.h"
#include "Models/SignatureKind.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

namespace trelk {

// The user's saved signatures and initials: one PNG per item plus the "vault.json" manifest, in one
// folder of the user's data location. File-system errors are not reported; the store keeps working with
// what it has. Several stores (windows, program instances) may share the folder: each change re-reads
// the manifest and writes it under a lock file, so no add or delete of another store is lost, and the
// list then shows their items too. All calls belong on the thread that owns the store.
class SignatureVaultStore : public QObject {
    Q_OBJECT

public:
    // The standard folder: <user data location>/TrelkPDF/SignatureVault (the temporary folder when the
    // system names no data location).
    explicit SignatureVaultStore(QObject* parent = nullptr);
    // A given folder, used unchanged (an empty path means the standard folder).
    explicit SignatureVaultStore(const QString& storageDirectory, QObject* parent = nullptr);

    // Newest first.
    const QList<SignatureItem>& items() const { return m_items; }
    QString storageDirectory() const { return m_storageDirectory; }

    // Stores the image as a PNG and the new item first in the list; an empty name becomes the kind's
    // name. No item when the image is empty or cannot be encoded or written, or when another store keeps
    // the vault locked for more than a few seconds.
    std::optional<SignatureItem> addSignature(const QString& name, SignatureKind kind, const QImage& image);

    // The item's image read from the vault folder on every call; none when the file is missing, is not
    // an image, or the manifest names a file outside the folder. Its device pixel ratio follows the
    // PNG's resolution, so its logical size is its size in points.
    std::optional<QImage> image(const SignatureItem& item) const;

    // Removes every record with this id and the image file they name (only ever a file of the vault
    // folder that no other record names); nothing when another store keeps the vault locked for
    // more than a few seconds.
    void deleteItem(const QUuid& id);

    // The text in the named script font (the system font when it is not installed; "Signature" when the
    // text is blank), centred on a transparent image of at least 220 x 90 points, drawn at twice the
    // point resolution.
    static QImage renderTypedSignature(const QString& text, const QString& fontName, const QColor& color,
                                       double fontSize);

    // The strokes of two or more points, smoothed, on a transparent image cropped to them plus an
    // 18-point margin (at least 40 x 30 points), drawn at twice the point resolution. Strokes are in pad
    // coordinates (y down). None when no stroke has two points. `canvasSize` does not change the result.
    static std::optional<QImage> renderDrawnSignature(const QList<QList<QPointF>>& strokes,
                                                      const QSizeF& canvasSize, const QColor& color,
                                                      double lineWidth);

    // The font that stands for a script font name of the signature sheet ("Snell Roundhand",
    // "Georgia-Italic", ...) at a size in logical pixels; the regular system font when none is installed.
    static QFont signatureFont(const QString& fontName, double pixelSize);
    // Whether signatureFont finds a face for the name rather than falling back to the system font.
    static bool isSignatureFontInstalled(const QString& fontName);

    static QString defaultStorageDirectory();
    static QString manifestFileName() { return QStringLiteral("vault.json"); }

signals:
    // Emitted after each change of items(), once per change.
    void itemsChanged();

private:
    // Replaces the list with the manifest on disk; an unreadable manifest leaves it as it was.
    void loadManifest();
    void saveManifest();
    // Applies `change` to the manifest as it is on disk, under the vault's lock, and writes it; false
    // when the lock cannot be had.
    bool changeManifest(const std::function<void(QList<SignatureItem>&)>& change);
    bool setAsideUnreadableManifest();
    QString manifestPath() const;
    // The path of a file that the manifest names, or none when the name is not an image name of the
    // vault's own: a bare file name that is not the manifest or a file kept beside it.
    std::optional<QString> pathInVault(const QString& fileName) const;

    QList<SignatureItem> m_items;
    QString m_storageDirectory;
    // An existing manifest failed to load: it holds records the list does not, so it must not be
    // overwritten before it is moved aside.
    bool m_manifestNeedsSettingAside = false;
};

} // namespace trelk
