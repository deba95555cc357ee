/*
 * Keeps rendered page images in a BudgetedCache under their Key and charges each one its byte
 * size. Keys are ordered by document, page, scale, revision and tile, in that order, so all
 * entries of one page are next to each other. That lets anyImageOfPage walk only that page's
 * range.
 */
#include "Views/PDFPageImageCache.h"

#include <limits>

namespace trelk {

std::optional<QImage> PDFPageImageCache::find(const Key& key)
{
    if (const QImage* image = m_images.find(key))
        return *image;
    return std::nullopt;
}

std::optional<QImage> PDFPageImageCache::anyImageOfPage(quint64 document, int pageIndex, qint64 preferredScale) const
{
    // The lowest possible scale places this key before every real entry of the page, so
    // lower_bound lands on the page's first entry.
    Key low;
    low.document = document;
    low.pageIndex = pageIndex;
    low.scale = std::numeric_limits<qint64>::min();
    std::optional<QImage> fallback;
    const auto& entries = m_images.entries();
    for (auto it = entries.lower_bound(low); it != entries.end(); ++it) {
        const Key& key = it->first;
        if (key.document != document || key.pageIndex != pageIndex)
            break;
        // Only whole-page images stand in for a page.
        if (!key.tile.isNull())
            continue;
        const QImage& image = it->second.value;
        // The first whole-page image with the preferred scale wins at once, whatever its revision.
        if (key.scale == preferredScale)
            return image;
        // Otherwise the widest whole-page image wins. Example: widths 600 at scale 1000 and 1200
        // at scale 2000, with preferred 1500, give the 1200-wide one.
        if (!fallback || image.width() > fallback->width())
            fallback = image;
    }
    return fallback;
}

void PDFPageImageCache::insert(const Key& key, const QImage& image)
{
    m_images.insert(key, image, bytesOf(image));
}

void PDFPageImageCache::removeDocument(quint64 document)
{
    m_images.eraseIf([&](const Key& key) { return key.document == document; });
}

void PDFPageImageCache::removeStale(quint64 document, int pageIndex, quint64 revision)
{
    m_images.eraseIf([&](const Key& key) {
        // Whole-page images and tiles of the page are both dropped; only those of the given
        // revision stay.
        return key.document == document && key.pageIndex == pageIndex && key.revision != revision;
    });
}

} // namespace trelk
