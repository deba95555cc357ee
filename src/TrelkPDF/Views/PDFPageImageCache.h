#pragma once

#include "Memory/BudgetedCache.h"

#include <QImage>
#include <QRect>
#include <QtGlobal>

#include <optional>
#include <set>
#include <tuple>

namespace trelk {

// Rendered page images of the page view and the thumbnails, charged to the process's memory budget:
// when it is full, the least recently used image of any cache sharing the budget goes first. An
// image is known by its document, page, scale, the page's revision it was drawn from, and the tile
// of the page raster it covers (empty: the whole page).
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

    explicit PDFPageImageCache(MemoryBudget& budget = MemoryBudget::shared()) : m_images(budget) {}

    qint64 byteCount() const { return m_images.byteCount(); }
    int count() const { return m_images.count(); }

    // Marks the image as just used.
    std::optional<QImage> find(const Key& key);
    bool contains(const Key& key) const { return m_images.contains(key); }
    // The newest image of a page at any scale or revision (for drawing while a fresh one renders):
    // the largest one of the same scale first, else any.
    std::optional<QImage> anyImageOfPage(quint64 document, int pageIndex, qint64 preferredScale) const;
    void insert(const Key& key, const QImage& image);
    // The images shown or about to be (present or still rendering): they are not dropped for room.
    void setInUse(std::set<Key> keys) { m_images.setInUse(std::move(keys)); }
    // Drops every image of the document (closed or replaced).
    void removeDocument(quint64 document);
    // Drops the images of a page drawn from another revision than `revision`.
    void removeStale(quint64 document, int pageIndex, quint64 revision);
    void clear() { m_images.clear(); }

    static qint64 bytesOf(const QImage& image) { return image.sizeInBytes(); }

private:
    BudgetedCache<Key, QImage> m_images;
};

} // namespace trelk
