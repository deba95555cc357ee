#include "Models/SignatureVaultStore.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <array>
#include <cmath>

namespace trelk {

namespace {

// Fixed for good: existing manifests and images are found only here.
const QString vaultFolderName = QStringLiteral("SignatureVault");

constexpr double inchesPerMeter = 1.0 / 0.0254;
constexpr double pointsPerInch = 72.0;
// How long a change waits for another writer (another window or program instance) to finish.
constexpr int manifestLockWaitMilliseconds = 10'000;

// Signatures are rendered at twice their point size for sharp placement on HiDPI screens and in print.
constexpr double renderScale = 2.0;

struct ScriptFace {
    const char* name;                    // the name the signature sheet offers
    std::array<const char*, 2> families; // free faces standing in for it, best first
    bool italic;
};

// TypoScript, the obvious stand-in for Snell Roundhand, lacks most lower-case letters; Ecolier is a
// complete joined roundhand.
constexpr std::array<ScriptFace, 5> scriptFaces{{
    {"Snell Roundhand", {"Ecolier_court", "TeX Gyre Chorus"}, false},
    {"Bradley Hand", {"DkgHandwriting", "Dancing Script"}, false},
    {"Savoye LET", {"Dancing Script", "TeX Gyre Chorus"}, false},
    {"Zapfino", {"TeX Gyre Chorus", "Z003"}, false},
    {"Georgia-Italic", {"C059", "TeX Gyre Schola"}, true},
}};

struct ResolvedFace {
    QString family; // empty when nothing suitable is installed
    bool italic = false;
};

bool isInstalledFamily(const QString& family)
{
    return !family.isEmpty() && QFontDatabase::hasFamily(family);
}

ResolvedFace resolveFace(const QString& fontName)
{
    for (const ScriptFace& face : scriptFaces) {
        if (fontName != QLatin1String(face.name))
            continue;
        for (const char* family : face.families) {
            if (isInstalledFamily(QString::fromLatin1(family)))
                return {QString::fromLatin1(family), face.italic};
        }
        return {};
    }
    // Any other name is taken as a family name.
    if (isInstalledFamily(fontName))
        return {fontName, false};
    return {};
}

// The PNG keeps the image's scale as its resolution, so a 2x rendering reads back at its point size.
void storeScaleAsResolution(QImage& image)
{
    const int dotsPerMeter = qRound(image.devicePixelRatio() * pointsPerInch * inchesPerMeter);
    image.setDotsPerMeterX(dotsPerMeter);
    image.setDotsPerMeterY(dotsPerMeter);
}

void restoreScaleFromResolution(QImage& image)
{
    const double dpi = image.dotsPerMeterX() / inchesPerMeter;
    if (dpi <= 0)
        return;
    // Quarter steps absorb the rounding of the stored resolution.
    const double scale = std::clamp(std::round(dpi / pointsPerInch * 4.0) / 4.0, 1.0, 8.0);
    image.setDevicePixelRatio(scale);
}

QImage transparentImage(double width, double height)
{
    QImage image(qCeil(width * renderScale), qCeil(height * renderScale), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(renderScale);
    return image;
}

} // namespace

SignatureVaultStore::SignatureVaultStore(QObject* parent)
    : SignatureVaultStore(defaultStorageDirectory(), parent)
{
}

SignatureVaultStore::SignatureVaultStore(const QString& storageDirectory, QObject* parent)
    // An empty path would put the vault in the working folder.
    : QObject(parent), m_storageDirectory(storageDirectory.isEmpty() ? defaultStorageDirectory() : storageDirectory)
{
    QDir().mkpath(m_storageDirectory);
    loadManifest();
}

QString SignatureVaultStore::defaultStorageDirectory()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        base = QDir::tempPath();
    return QDir(base).filePath(QStringLiteral("TrelkPDF/") + vaultFolderName);
}

QString SignatureVaultStore::manifestPath() const
{
    return QDir(m_storageDirectory).filePath(manifestFileName());
}

std::optional<QString> SignatureVaultStore::pathInVault(const QString& fileName) const
{
    // The manifest is a file anyone can edit: a name that could lead out of the folder, or to the
    // manifest itself, its lock or the copies set aside beside it, is never used.
    if (fileName.isEmpty() || fileName == QLatin1String(".") || fileName == QLatin1String("..")
        || fileName.contains(QLatin1Char('/')) || fileName.contains(QChar(0)) || fileName == manifestFileName()
        || fileName.startsWith(manifestFileName() + QLatin1Char('.')))
        return std::nullopt;
    return QDir(m_storageDirectory).filePath(fileName);
}

void SignatureVaultStore::loadManifest()
{
    QFile file(manifestPath());
    if (!file.exists()) {
        m_items.clear();
        m_manifestNeedsSettingAside = false;
        return;
    }
    // From here on a failure keeps the list as it was, and the file is kept aside before it is replaced.
    m_manifestNeedsSettingAside = true;
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray())
        return;

    QList<SignatureItem> loaded;
    const QJsonArray records = document.array();
    loaded.reserve(records.size());
    for (const QJsonValue& record : records) {
        std::optional<SignatureItem> item = SignatureItem::fromJson(record);
        if (!item)
            return;
        // A name that is not an image of the vault's own names no image: the record stays, to be
        // seen and deleted, but leads to no file.
        if (!pathInVault(item->imageFileName()))
            item->setImageFileName(QString());
        loaded.append(*item);
    }
    std::stable_sort(loaded.begin(), loaded.end(), [](const SignatureItem& a, const SignatureItem& b) {
        return a.createdAt() > b.createdAt();
    });
    m_items = loaded;
    m_manifestNeedsSettingAside = false;
}

bool SignatureVaultStore::changeManifest(const std::function<void(QList<SignatureItem>&)>& change)
{
    if (!QDir().mkpath(m_storageDirectory))
        return false;
    // Another store on the same folder may have written since this one last read: the change applies to
    // the manifest as it is now, and nobody writes in between. A lock left by a program that died is
    // taken over.
    QLockFile lock(QDir(m_storageDirectory).filePath(manifestFileName() + QStringLiteral(".lock")));
    if (!lock.tryLock(manifestLockWaitMilliseconds))
        return false;
    loadManifest();
    change(m_items);
    saveManifest();
    return true;
}

bool SignatureVaultStore::setAsideUnreadableManifest()
{
    const QString path = manifestPath();
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return true;
    const QString stem = path + QStringLiteral(".corrupt-")
                         + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const QString target = attempt == 1 ? stem : stem + QStringLiteral("-%1").arg(attempt);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        return QFile::rename(path, target);
    }
    return false;
}

void SignatureVaultStore::saveManifest()
{
    QDir().mkpath(m_storageDirectory);
    if (m_manifestNeedsSettingAside) {
        // Writing now would replace every record of the unreadable file; keep it for recovery first.
        if (!setAsideUnreadableManifest())
            return;
        m_manifestNeedsSettingAside = false;
    }

    QJsonArray records;
    for (const SignatureItem& item : std::as_const(m_items))
        records.append(item.toJson());
    const QByteArray data = QJsonDocument(records).toJson(QJsonDocument::Compact);

    QSaveFile file(manifestPath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    if (file.write(data) != data.size()) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

std::optional<SignatureItem> SignatureVaultStore::addSignature(const QString& name, SignatureKind kind,
                                                               const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    QImage encoded = image;
    storeScaleAsResolution(encoded);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !encoded.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;

    const QUuid id = QUuid::createUuid();
    const QString fileName = SignatureItem::uuidString(id) + QStringLiteral(".png");
    if (!QDir().mkpath(m_storageDirectory))
        return std::nullopt;
    QSaveFile file(QDir(m_storageDirectory).filePath(fileName));
    if (!file.open(QIODevice::WriteOnly))
        return std::nullopt;
    if (file.write(png) != png.size()) {
        file.cancelWriting();
        return std::nullopt;
    }
    if (!file.commit())
        return std::nullopt;

    // A name made of spaces is the user's choice and stays as typed.
    const QString itemName = name.isEmpty() ? rawValue(kind) : name;
    const SignatureItem item(id, itemName, kind, fileName, QDateTime::currentDateTimeUtc());
    if (!changeManifest([&item](QList<SignatureItem>& items) { items.prepend(item); })) {
        QFile::remove(QDir(m_storageDirectory).filePath(fileName));
        return std::nullopt;
    }
    emit itemsChanged();
    return item;
}

std::optional<QImage> SignatureVaultStore::image(const SignatureItem& item) const
{
    const std::optional<QString> path = pathInVault(item.imageFileName());
    if (!path)
        return std::nullopt;
    QImageReader reader(*path);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    restoreScaleFromResolution(image);
    return image;
}

void SignatureVaultStore::deleteItem(const QUuid& id)
{
    // The file names come from the manifest as it is on disk now, under the lock.
    QStringList removedFiles;
    if (!changeManifest([&](QList<SignatureItem>& items) {
            for (const SignatureItem& item : std::as_const(items)) {
                if (item.id() == id)
                    removedFiles.append(item.imageFileName());
            }
            items.removeIf([&id](const SignatureItem& candidate) { return candidate.id() == id; });
            // An image that another record also names stays for that record.
            for (const SignatureItem& item : std::as_const(items))
                removedFiles.removeAll(item.imageFileName());
        }))
        return;
    for (const QString& fileName : std::as_const(removedFiles)) {
        if (const std::optional<QString> path = pathInVault(fileName))
            QFile::remove(*path);
    }
    emit itemsChanged();
}

QFont SignatureVaultStore::signatureFont(const QString& fontName, double pixelSize)
{
    const int size = std::max(1, int(std::lround(pixelSize)));
    const ResolvedFace face = resolveFace(fontName);
    if (face.family.isEmpty()) {
        QFont fallback = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        fallback.setWeight(QFont::Normal);
        fallback.setItalic(false);
        fallback.setPixelSize(size);
        return fallback;
    }
    QFont font(face.family);
    font.setItalic(face.italic);
    font.setPixelSize(size);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

bool SignatureVaultStore::isSignatureFontInstalled(const QString& fontName)
{
    return !resolveFace(fontName).family.isEmpty();
}

QImage SignatureVaultStore::renderTypedSignature(const QString& text, const QString& fontName,
                                                 const QColor& color, double fontSize)
{
    const QString drawn = text.trimmed().isEmpty() ? QStringLiteral("Signature") : text;
    const QFont font = signatureFont(fontName, fontSize);
    const QFontMetricsF metrics(font);

    // Measured line by line with advances, so leading and trailing spaces count.
    const QStringList lines = drawn.split(QLatin1Char('\n'));
    double textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const double textHeight = metrics.height() + (lines.size() - 1) * metrics.lineSpacing();

    const double width = std::max(std::ceil(textWidth) + 48.0, 220.0);
    const double height = std::max(std::ceil(textHeight) + 48.0, 90.0);
    QImage image = transparentImage(width, height);
    if (image.isNull())
        return image;

    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(color);
    const QPointF origin((width - textWidth) / 2.0, (height - textHeight) / 2.0);
    for (qsizetype index = 0; index < lines.size(); ++index) {
        const double baseline = origin.y() + metrics.ascent() + index * metrics.lineSpacing();
        painter.drawText(QPointF(origin.x(), baseline), lines.at(index));
    }
    painter.end();
    return image;
}

std::optional<QImage> SignatureVaultStore::renderDrawnSignature(const QList<QList<QPointF>>& strokes,
                                                                const QSizeF& canvasSize, const QColor& color,
                                                                double lineWidth)
{
    Q_UNUSED(canvasSize); // the image is cropped to the strokes, whatever the pad's size
    QList<QList<QPointF>> kept;
    for (const QList<QPointF>& stroke : strokes) {
        if (stroke.size() >= 2)
            kept.append(stroke);
    }
    if (kept.isEmpty())
        return std::nullopt;

    double minX = kept.front().front().x();
    double maxX = minX;
    double minY = kept.front().front().y();
    double maxY = minY;
    for (const QList<QPointF>& stroke : std::as_const(kept)) {
        for (const QPointF& point : stroke) {
            minX = std::min(minX, point.x());
            maxX = std::max(maxX, point.x());
            minY = std::min(minY, point.y());
            maxY = std::max(maxY, point.y());
        }
    }

    constexpr double margin = 18.0;
    const double width = std::max(maxX - minX + 2 * margin, 40.0);
    const double height = std::max(maxY - minY + 2 * margin, 30.0);
    QImage image = transparentImage(width, height);
    if (image.isNull())
        return std::nullopt;

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    // The pad's y axis points down like the image's, so the points only shift into the margin.
    const auto map = [&](const QPointF& point) { return QPointF(point.x() - minX + margin, point.y() - minY + margin); };
    for (const QList<QPointF>& stroke : std::as_const(kept)) {
        QPainterPath path(map(stroke.front()));
        for (qsizetype index = 0; index + 1 < stroke.size(); ++index) {
            const QPointF control = map(stroke.at(index));
            const QPointF next = map(stroke.at(index + 1));
            path.quadTo(control, (control + next) / 2.0);
        }
        path.lineTo(map(stroke.back()));
        painter.drawPath(path);
    }
    painter.end();
    return image;
}

} // namespace trelk
