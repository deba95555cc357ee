#pragma once

#include "Models/DocumentMetadata.h"
#include "Models/MarkupTool.h"
#include "PDF/PDFPage.h"

#include <functional>

namespace trelk {

class TrelkDocumentSession;
class TrelkUndoRecord;

// The edits a session makes to the content of its document in place, each one undo step: text
// markup over the selected text, form fields and metadata. Main thread only.
class DocumentEdits {
public:
    // `session` must outlive this.
    explicit DocumentEdits(TrelkDocumentSession& session);

    // See TrelkDocumentSession.
    bool applyTextMarkupToCurrentSelection(MarkupTool tool);
    bool editFormField(PDFPage page, const std::function<bool(PDFPage&)>& change);
    bool applyMetadata(const DocumentMetadata& shown, const DocumentMetadata& edited);
    bool stripPrivateMetadata();

private:
    // Runs `change` recorded as one edit of the document and pushes the record `makeRecord` makes of
    // it; false when the change changed nothing (then anything it did is taken back).
    bool recordDocumentEdit(const std::function<bool()>& change, TrelkUndoRecord (*makeRecord)(quint64));

    TrelkDocumentSession& m_session;
};

} // namespace trelk
