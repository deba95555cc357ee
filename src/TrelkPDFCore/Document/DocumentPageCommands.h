#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace trelk {

class DocumentHistory;
class DocumentNavigation;
class PDFDocument;
class TrelkDocumentSession;

// The page commands of a session: rotating, duplicating, deleting, inserting, merging and moving
// pages. Each changes the document in place, is recorded for undo and is reported on the status
// line; each is refused, saying why, while the document is still being read or locked. Main thread
// only.
class DocumentPageCommands {
public:
    // The PDF at a path read for merging, or the status line's message saying why it cannot be.
    struct MergeSource {
        std::shared_ptr<PDFDocument> document;
        QString failureMessage;
    };

    // `session`, `navigation` and `history` must outlive this. `finishChange` ends a change of the
    // document in the session, counting the pending redaction marks again when asked.
    DocumentPageCommands(TrelkDocumentSession& session, DocumentNavigation& navigation, DocumentHistory& history,
                         std::function<void(bool recountsMarks)> finishChange);

    // See TrelkDocumentSession.
    void rotateCurrentOrSelectedPages(int deltaDegrees);
    void duplicateCurrentPage();
    void deleteSelectedOrCurrentPage();
    void insertBlankPageAfterCurrent();
    void mergeExternalPDF(const QString& path);
    static MergeSource readPDFToMerge(const QString& path);
    bool mergeDocument(PDFDocument& source, const QString& sourceName, int after);
    void reorderPage(int from, int to);

private:
    struct PageMutationOutcome {
        bool changed = false;
        std::optional<int> targetPage;
        // In place of the description given, when it depends on what the change did.
        std::optional<QString> description;
        // The pages the command selected are gone: afterwards the page shown is selected alone.
        bool removesSelectedPages = false;
    };
    using PageMutation = std::function<PageMutationOutcome(PDFDocument&)>;

    // Runs a page command in place, recorded as a page edit. `movesMarks`: the command can add or
    // remove pending redaction marks (it inserts or removes pages).
    bool performPageMutation(const QString& description, const QString& failureDescription, const PageMutation& mutate,
                             bool movesMarks = true);
    // Refuses a command, saying why on the status line, while the document is not there yet or
    // still locked.
    bool refuseDocumentCommand();

    TrelkDocumentSession& m_session;
    DocumentNavigation& m_navigation;
    DocumentHistory& m_history;
    std::function<void(bool recountsMarks)> m_finishChange;
};

} // namespace trelk
