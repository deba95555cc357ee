#pragma once

#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <algorithm>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <tuple>

namespace trelk {

// Rendered page images of the page view and the thumbnails, bounded by their size in bytes and
// dropped least recently used first. An image is known by its document, page, scale, the page's
// revision it was drawn from, and the tile of the page raster it covers (empty: the whole page).
class PDFPageImageCache {
public:
    struct Key {
        quint64 document = 0;
        int pageIndex = 0;
        // Device pixels per point, in thousandths: scales that differ less are the same raster.
        qint64 scale = 0;
        quint64 revision = 0;
        QRect tile;

        static qint64 scaleKey(double scale) { return qRound64(scale * 1000); }
        auto tied() const { return std::tuple(document, pageIndex, scale, revision, tile.x(), tile.y(), tile.width(), tile.height()); }
        bool operator<(const Key& other) const { return tied() < other.tied(); }
        bool operator==(const Key& other) const { return tied() == other.tied(); }
    };

    static constexpr qint64 defaultByteLimit = 256LL * 1024 * 1024;

    explicit PDFPageImageCache(qint64 byteLimit = defaultByteLimit) : m_byteLimit(byteLimit) {}

    qint64 byteLimit() const { return m_byteLimit; }
    void setByteLimit(qint64 bytes);
    qint64 byteCount() const { return m_byteCount; }
    int count() const { return static_cast<int>(m_entries.size()); }

    // Marks the image as just used.
    std::optional<QImage> find(const Key& key);
    bool contains(const Key& key) const { return m_entries.contains(key); }
    // The newest image of a page at any scale or revision (for drawing while a fresh one renders):
    // the largest one of the same scale first, else any.
    std::optional<QImage> anyImageOfPage(quint64 document, int pageIndex, qint64 preferredScale) const;
    void insert(const Key& key, const QImage& image);
    // Drops every image of the document (closed or replaced).
    void removeDocument(quint64 document);
    // Drops the images of a page drawn from another revision than `revision`.
    void removeStale(quint64 document, int pageIndex, quint64 revision);
    void clear();

    static qint64 bytesOf(const QImage& image) { return image.sizeInBytes(); }

private:
    struct Entry {
        QImage image;
        std::list<Key>::iterator age;
    };
    void erase(std::map<Key, Entry>::iterator it);
    void trim();

    qint64 m_byteLimit;
    qint64 m_byteCount = 0;
    std::map<Key, Entry> m_entries;
    // Least recently used first.
    std::list<Key> m_ages;
};

} // namespace trelk
