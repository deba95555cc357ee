#pragma once

#include "Models/PageDisplayModeOption.h"
#include "PDF/PDFPage.h"

#include <functional>
#include <set>

namespace trelk {

class TrelkDocumentSession;

// Where a session's document is looked at: the current page, the selected pages and the zoom, kept
// in step with the session's page view. Its setters only assign: the session tells the observers.
// Main thread only.
class DocumentNavigation {
public:
    static constexpr double zoomStep = 1.2;
    static constexpr double maximumScaleFactor = 5.0;
    static constexpr double minimumScaleFactor = 0.25;

    // `session` gives the document and the page view; `changed` tells the session's observers.
    DocumentNavigation(const TrelkDocumentSession& session, std::function<void()> changed);

    int currentPageIndex() const { return m_currentPageIndex; }
    void setCurrentPageIndex(int index) { m_currentPageIndex = index; }
    const std::set<int>& selectedPageIndices() const { return m_selectedPageIndices; }
    void setSelectedPageIndices(const std::set<int>& indices) { m_selectedPageIndices = indices; }
    // The pages a command on "the selected pages" acts on: the selection, or the current page when
    // nothing is selected.
    std::set<int> selectedOrCurrentPages() const;

    double scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(double scaleFactor) { m_scaleFactor = scaleFactor; }
    bool autoScaleFitWidth() const { return m_autoScaleFitWidth; }
    void setAutoScaleFitWidth(bool fitWidth) { m_autoScaleFitWidth = fitWidth; }
    PageDisplayModeOption displayMode() const { return m_displayMode; }
    void setDisplayMode(PageDisplayModeOption mode) { m_displayMode = mode; }

    // See TrelkDocumentSession.
    void goToPage(int index);
    void zoomIn();
    void zoomOut();
    void setActualSize();
    void setFitToWidth();

    // Makes `index` the current page here and in the view, and the page selected unless it already
    // is: after a page command or a step through the history the selection is the page shown.
    // Tells nobody.
    void showPage(int index, const PDFPage& page);
    // The pages changed in place: the view lays them out again and shows `target` (brought into
    // range). Nothing happens without a view.
    void showPageAfterPageEdit(int target);
    // Brings the current page and the selection into the range of a document of `pageCount` pages
    // (none: left as they are).
    void keepInRange(int pageCount);

private:
    void zoomTo(double factor);

    const TrelkDocumentSession& m_session;
    std::function<void()> m_changed;
    int m_currentPageIndex = 0;
    std::set<int> m_selectedPageIndices{0};
    double m_scaleFactor = 1.0;
    bool m_autoScaleFitWidth = true;
    PageDisplayModeOption m_displayMode = PageDisplayModeOption::continuous;
};

} // namespace trelk
