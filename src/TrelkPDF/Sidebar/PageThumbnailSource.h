#pragma once

#include "Document/TrelkDocumentSession.h"
#include "PDF/PDFRenderService.h"
#include "Views/PDFPageImageCache.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace trelk {


// The page pictures of the page cards. Pictures render on the render threads, only for the pages a
// view asks for, and stay cached by the look of the page (PDFDocument::pageRevision), not by its
// position: after an edit only the pages it touched render again, and moved pages keep theirs.
class PageThumbnailSource : public QObject {
    Q_OBJECT

public:
    // Largest picture of a card, in logical pixels.
    static constexpr int maximumWidth = 136;
    static constexpr int maximumHeight = 170;
    static constexpr int renderThreads = 2;

    explicit PageThumbnailSource(TrelkDocumentSession* session, QObject* parent = nullptr);
    ~PageThumbnailSource() override;

    void setSession(TrelkDocumentSession* session);
    TrelkDocumentSession* session() const { return m_session; }

    // Asks for the pictures of pages first...last (in sight) and of up to `ahead` pages on either
    // side (at a lower priority); requests for any other page are withdrawn.
    void requestPages(int first, int last, int ahead, double devicePixelRatio);
    // The picture of the page as it looks now; while a new look renders, the picture last given for
    // that position; none before the first picture arrives.
    std::optional<QImage> thumbnail(int index, double devicePixelRatio);
    bool hasCurrentThumbnail(int index, double devicePixelRatio);

    int pendingCount() const { return static_cast<int>(m_pending.size()); }
    qint64 cacheBytes() const { return m_cache.byteCount(); }
    // Pictures drawn so far (for checking that an edit renders only what it touched).
    int renderedCount() const { return m_renderedCount; }

signals:
    void thumbnailReady(int index);

private:
    struct Look {
        quint64 stamp = 0;
        qint64 scale = 0;
    };
    // Follows the session's document: a new document starts with nothing cached.
    bool syncDocument();
    std::optional<Look> lookOf(int index, double devicePixelRatio) const;
    PDFPageImageCache::Key keyOf(const Look& look) const;
    void onRendered(quint64 ticket, const PDFRenderService::Request& request, quint64 revision, const QImage& image);

    QPointer<TrelkDocumentSession> m_session;
    std::weak_ptr<PDFDocument> m_document;
    quint64 m_documentSerial = 0;
    std::unique_ptr<PDFRenderService> m_service;
    PDFPageImageCache m_cache;
    std::map<quint64, PDFPageImageCache::Key> m_pending;
    // The picture last given for each position in sight, shown while its new look renders.
    std::map<int, QImage> m_lastGiven;
    int m_renderedCount = 0;
};

} // namespace trelk
