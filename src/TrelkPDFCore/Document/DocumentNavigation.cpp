/*
 * Holds where a session's document is looked at, the current page, the selected pages and the
 * zoom, and mirrors each change into the session's page view when there is one. goToPage and the
 * zoom commands tell the observers through the changed callback; showPage and the plain setters
 * tell nobody. zoomIn and zoomOut both go through zoomTo, which also turns off fitting to the
 * width.
 */
#include "Document/DocumentNavigation.h"

#include "Document/TrelkDocumentSession.h"

#include <algorithm>
#include <utility>

namespace trelk {

DocumentNavigation::DocumentNavigation(const TrelkDocumentSession& session, std::function<void()> changed)
    : m_session(session)
    , m_changed(std::move(changed))
{
}

std::set<int> DocumentNavigation::selectedOrCurrentPages() const
{
    // An empty selection stands for the current page.
    return m_selectedPageIndices.empty() ? std::set<int>{m_currentPageIndex} : m_selectedPageIndices;
}

void DocumentNavigation::goToPage(int index)
{
    const PDFDocument& document = *m_session.document();
    // An index out of range, or a page the document cannot give, changes nothing and tells nobody.
    if (index < 0 || index >= document.pageCount())
        return;
    const PDFPage page = document.pageAtIndex(index);
    if (!page)
        return;
    m_currentPageIndex = index;
    // Example: with {2, 5} selected, going to 5 keeps the selection; going to 3 makes it {3}.
    if (!m_selectedPageIndices.contains(index))
        m_selectedPageIndices = {index};
    m_changed();
    if (DocumentPageView* view = m_session.pageView())
        view->goToPage(page);
}

void DocumentNavigation::zoomTo(double factor)
{
    // Any fixed zoom ends fitting to the width.
    m_autoScaleFitWidth = false;
    m_scaleFactor = factor;
    m_changed();
    if (DocumentPageView* view = m_session.pageView()) {
        view->setAutoScales(false);
        view->setScaleFactor(factor);
    }
}

void DocumentNavigation::zoomIn()
{
    const DocumentPageView* view = m_session.pageView();
    // The view's own factor is used first, since fitting to the width may have changed it.
    const double base = view ? view->scaleFactor() : m_scaleFactor;
    // Example: 4.5 × 1.2 = 5.4, capped at 5.0.
    zoomTo(std::min(base * zoomStep, maximumScaleFactor));
}

void DocumentNavigation::zoomOut()
{
    const DocumentPageView* view = m_session.pageView();
    const double base = view ? view->scaleFactor() : m_scaleFactor;
    // Example: 0.28 / 1.2 ≈ 0.23, raised to 0.25.
    zoomTo(std::max(base / zoomStep, minimumScaleFactor));
}

void DocumentNavigation::setActualSize()
{
    zoomTo(1.0);
}

void DocumentNavigation::setFitToWidth()
{
    m_autoScaleFitWidth = true;
    if (DocumentPageView* view = m_session.pageView()) {
        view->setAutoScales(true);
        // The stored factor takes the one the view computes for the width; without a view it stays
        // as it was.
        m_scaleFactor = view->scaleFactor();
    }
    m_changed();
}

void DocumentNavigation::showPage(int index, const PDFPage& page)
{
    m_currentPageIndex = index;
    if (!m_selectedPageIndices.contains(index))
        m_selectedPageIndices = {index};
    if (DocumentPageView* view = m_session.pageView())
        view->goToPage(page);
}

void DocumentNavigation::showPageAfterPageEdit(int target)
{
    DocumentPageView* view = m_session.pageView();
    if (!view)
        return;
    view->layoutDocumentView();
    const PDFDocument& document = *m_session.document();
    const int count = document.pageCount();
    if (count < 1)
        return;
    // Example: target 7 in a 5-page document shows page index 4; target -1 shows index 0.
    const int index = std::min(count - 1, std::max(0, target));
    if (const PDFPage page = document.pageAtIndex(index))
        showPage(index, page);
}

void DocumentNavigation::keepInRange(int pageCount)
{
    if (pageCount <= 0)
        return;
    // Clamped the same way as the target in showPageAfterPageEdit.
    m_currentPageIndex = std::min(pageCount - 1, std::max(0, m_currentPageIndex));
    std::set<int> inRange;
    for (int index : m_selectedPageIndices) {
        if (index >= 0 && index < pageCount)
            inRange.insert(index);
    }
    // A selection whose pages all went falls back on the current page; an empty one stays empty
    // (it stands for the current page already).
    if (inRange.empty() && !m_selectedPageIndices.empty())
        inRange.insert(m_currentPageIndex);
    m_selectedPageIndices = std::move(inRange);
}

} // namespace trelk
