#include "Views/PDFPageImageCache.h"

namespace trelk {

void PDFPageImageCache::setByteLimit(qint64 bytes)
{
    m_byteLimit = std::max<qint64>(0, bytes);
    trim();
}

std::optional<QImage> PDFPageImageCache::find(const Key& key)
{
    auto it = m_entries.find(key);
    if (it == m_entries.end())
        return std::nullopt;
    m_ages.splice(m_ages.end(), m_ages, it->second.age);
    return it->second.image;
}

std::optional<QImage> PDFPageImageCache::anyImageOfPage(quint64 document, int pageIndex, qint64 preferredScale) const
{
    Key low;
    low.document = document;
    low.pageIndex = pageIndex;
    low.scale = std::numeric_limits<qint64>::min();
    std::optional<QImage> fallback;
    for (auto it = m_entries.lower_bound(low); it != m_entries.end(); ++it) {
        const Key& key = it->first;
        if (key.document != document || key.pageIndex != pageIndex)
            break;
        // Only whole-page images stand in for a page.
        if (!key.tile.isNull())
            continue;
        if (key.scale == preferredScale)
            return it->second.image;
        if (!fallback || it->second.image.width() > fallback->width())
            fallback = it->second.image;
    }
    return fallback;
}

void PDFPageImageCache::insert(const Key& key, const QImage& image)
{
    if (auto it = m_entries.find(key); it != m_entries.end())
        erase(it);
    const qint64 bytes = bytesOf(image);
    if (bytes > m_byteLimit)
        return;
    m_ages.push_back(key);
    m_entries.emplace(key, Entry{image, std::prev(m_ages.end())});
    m_byteCount += bytes;
    trim();
}

void PDFPageImageCache::removeDocument(quint64 document)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->first.document == document)
            erase(it++);
        else
            ++it;
    }
}

void PDFPageImageCache::removeStale(quint64 document, int pageIndex, quint64 revision)
{
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->first.document == document && it->first.pageIndex == pageIndex && it->first.revision != revision)
            erase(it++);
        else
            ++it;
    }
}

void PDFPageImageCache::clear()
{
    m_entries.clear();
    m_ages.clear();
    m_byteCount = 0;
}

void PDFPageImageCache::erase(std::map<Key, Entry>::iterator it)
{
    m_byteCount -= bytesOf(it->second.image);
    m_ages.erase(it->second.age);
    m_entries.erase(it);
}

void PDFPageImageCache::trim()
{
    while (m_byteCount > m_byteLimit && !m_ages.empty())
        erase(m_entries.find(m_ages.front()));
}

} // namespace trelk
