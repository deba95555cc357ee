#include "Document/DocumentSearch.h"

#include "Document/DocumentNavigation.h"
#include "Document/TrelkDocumentSession.h"

#include <memory>
#include <utility>

namespace trelk {

DocumentSearch::DocumentSearch(const TrelkDocumentSession& session, DocumentNavigation& navigation,
                               std::function<void()> changed)
    : m_session(session)
    , m_navigation(navigation)
    , m_changed(std::move(changed))
{
}

void DocumentSearch::perform(const QString& query)
{
    stop();
    // Where the user was when the query began: a query that stops matching goes back there.
    if (m_query.trimmed().isEmpty())
        m_originPage = m_navigation.currentPageIndex();
    m_query = query;
    const QString trimmed = query.trimmed();
    DocumentPageView* view = m_session.pageView();
    if (!m_session.hasDocument()) {
        // Nothing to search in yet: the query waits for the pages (finishLoading).
        m_matches.clear();
        m_currentMatchIndex = 0;
        m_changed();
        return;
    }
    if (trimmed.isEmpty()) {
        m_originPage.reset();
        m_matches.clear();
        m_currentMatchIndex = 0;
        m_changed();
        if (view) {
            view->setHighlightedSelections({});
            view->clearSelection();
        }
        return;
    }
    // Pages whose text has not been read yet are read in the background on a long document; what
    // is found at once is shown now, the rest as it comes.
    auto search = std::make_unique<PDFTextSearch>(m_session.document(), trimmed);
    search->start();
    m_matches = search->matches();
    m_currentMatchIndex = 0;
    if (!search->isFinished()) {
        m_search = search.release();
        m_search->setParent(this);
        connect(m_search, &PDFTextSearch::matchesFound, this, &DocumentSearch::addMatches);
        connect(m_search, &PDFTextSearch::finished, this, [this] {
            stop();
            if (m_matches.empty())
                showNoMatch();
        });
    }
    m_changed();
    if (!view)
        return;
    view->setHighlightedSelections(m_matches);
    if (m_matches.empty()) {
        view->clearSelection();
        if (!m_search)
            showNoMatch();
        return;
    }
    view->setCurrentSelection(m_matches.front(), true);
    view->goToSelection(m_matches.front());
}

void DocumentSearch::showNoMatch()
{
    // No letter of an earlier, shorter query stays selected, and the view goes back to where the
    // search began.
    if (DocumentPageView* view = m_session.pageView())
        view->clearSelection();
    if (m_originPage && *m_originPage != m_navigation.currentPageIndex())
        m_navigation.goToPage(*m_originPage);
}

void DocumentSearch::addMatches(const std::vector<PDFSelection>& matches)
{
    if (matches.empty())
        return;
    const bool first = m_matches.empty();
    m_matches.insert(m_matches.end(), matches.begin(), matches.end());
    m_changed();
    DocumentPageView* view = m_session.pageView();
    if (!view)
        return;
    view->setHighlightedSelections(m_matches);
    if (!first)
        return;
    view->setCurrentSelection(m_matches.front(), true);
    view->goToSelection(m_matches.front());
}

void DocumentSearch::stop()
{
    if (!m_search)
        return;
    m_search->cancel();
    // Not deleted here: this may run inside the search's own signal.
    m_search->deleteLater();
    m_search = nullptr;
}

bool DocumentSearch::isMatchInDocument(const PDFSelection& match) const
{
    if (match.isEmpty())
        return false;
    for (const PDFPage& page : match.pages()) {
        if (m_session.document()->indexForPage(page) < 0)
            return false;
    }
    return true;
}

void DocumentSearch::stepMatch(int direction)
{
    const int count = static_cast<int>(m_matches.size());
    if (count == 0)
        return;
    // Matches stay until the next search; those whose pages have since gone are passed over.
    for (int step = 1; step <= count; ++step) {
        const int index = ((m_currentMatchIndex + direction * step) % count + count) % count;
        const PDFSelection& match = m_matches[static_cast<size_t>(index)];
        if (!isMatchInDocument(match))
            continue;
        m_currentMatchIndex = index;
        m_changed();
        if (DocumentPageView* view = m_session.pageView()) {
            view->setCurrentSelection(match, true);
            view->goToSelection(match);
        }
        return;
    }
}

void DocumentSearch::nextMatch()
{
    stepMatch(1);
}

void DocumentSearch::previousMatch()
{
    stepMatch(-1);
}

void DocumentSearch::clear()
{
    stop();
    m_isVisible = false;
    m_query.clear();
    m_matches.clear();
    m_currentMatchIndex = 0;
    m_changed();
    if (DocumentPageView* view = m_session.pageView())
        view->setHighlightedSelections({});
}

} // namespace trelk
