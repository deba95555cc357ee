#pragma once

#include "PDF/PDFSelection.h"
#include "PDF/PDFTextSearch.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace trelk {

class DocumentNavigation;
class TrelkDocumentSession;

// The search of a session's document: the search field, the query, its matches and the one shown,
// and the search still running. Its setters only assign: the session tells the observers. Main
// thread only.
class DocumentSearch : public QObject {
    Q_OBJECT

public:
    // `session` gives the document and the page view, `navigation` the page where a search begins
    // and goes back to; both must outlive this. `changed` tells the session's observers.
    DocumentSearch(const TrelkDocumentSession& session, DocumentNavigation& navigation, std::function<void()> changed);

    bool isVisible() const { return m_isVisible; }
    void setVisible(bool visible) { m_isVisible = visible; }
    QString query() const { return m_query; }
    void setQuery(const QString& query) { m_query = query; }
    const std::vector<PDFSelection>& matches() const { return m_matches; }
    bool isInProgress() const { return m_search != nullptr; }
    int currentMatchIndex() const { return m_currentMatchIndex; }
    void setCurrentMatchIndex(int index) { m_currentMatchIndex = index; }

    // See TrelkDocumentSession::performSearch and the rest.
    void perform(const QString& query);
    void nextMatch();
    void previousMatch();
    void clear();
    // Ends the running search, if any; its remaining matches never arrive.
    void stop();

private:
    bool isMatchInDocument(const PDFSelection& match) const;
    void addMatches(const std::vector<PDFSelection>& matches);
    void showNoMatch();
    void stepMatch(int direction);

    const TrelkDocumentSession& m_session;
    DocumentNavigation& m_navigation;
    std::function<void()> m_changed;
    bool m_isVisible = false;
    QString m_query;
    // The current page when the query was begun.
    std::optional<int> m_originPage;
    std::vector<PDFSelection> m_matches;
    QPointer<PDFTextSearch> m_search;
    int m_currentMatchIndex = 0;
};

} // namespace trelk
