/*
 * Makes a session's in-place content edits, each as one undo step: text markup over the page
 * view's selection, form fields and metadata. Markup annotations are added page by page and pushed
 * together as one addedAnnotations record. The other edits go through recordDocumentEdit, which
 * runs a change inside the document's recordEdit and pushes an undo record keyed by the returned
 * edit number, or reverts the edit when nothing changed.
 */
#include "Document/DocumentEdits.h"

#include "Annotations/TrelkAnnotationFactory.h"
#include "Document/TrelkDocumentSession.h"
#include "Engine/PDFExportEngine.h"
#include "PDF/PDFError.h"

#include <optional>
#include <utility>
#include <vector>

namespace trelk {

DocumentEdits::DocumentEdits(TrelkDocumentSession& session)
    : m_session(session)
{
}

bool DocumentEdits::applyTextMarkupToCurrentSelection(MarkupTool tool)
{
    PDFDocument& document = *m_session.document();
    if (!isTextMarkup(tool) || !m_session.hasDocument() || document.isLocked())
        return false;
    DocumentPageView* view = m_session.pageView();
    if (!view)
        return false;
    const std::optional<PDFSelection> selection = view->currentSelection();
    if (!selection || selection->string().isEmpty())
        return false;
    // Highlight takes the highlight swatch and every other markup tool the ink swatch; the colour
    // is always fully opaque.
    const MarkupColorSwatch swatch = tool == MarkupTool::highlight ? m_session.highlightSwatch() : m_session.inkSwatch();
    const QColor color = QColor::fromRgbF(static_cast<float>(swatch.red), static_cast<float>(swatch.green),
                                          static_cast<float>(swatch.blue), 1.0f);
    std::vector<std::pair<PDFPage, PDFAnnotation>> added;
    for (auto [page, annotation] : TrelkAnnotationFactory::makeTextMarkupAnnotations(*selection, tool, color)) {
        // Only pages of the document on screen are marked: a selection left over from a
        // replaced document would otherwise change pages nobody sees.
        if (document.indexForPage(page) < 0)
            continue;
        // A page that refuses its annotation is skipped, so the undo record lists only annotations
        // that really went on a page.
        try {
            page.addAnnotation(annotation);
        } catch (const PDFError&) {
            continue;
        }
        added.emplace_back(page, annotation);
    }
    // Nothing was added: the selection stays and no undo step is pushed.
    if (added.empty())
        return false;
    view->clearSelection();
    m_session.pushUndo(TrelkUndoRecord::addedAnnotations(added));
    m_session.flashStatus(QStringLiteral("Applied ") + rawValue(tool));
    return true;
}

bool DocumentEdits::recordDocumentEdit(const std::function<bool()>& change, TrelkUndoRecord (*makeRecord)(quint64))
{
    PDFDocument& document = *m_session.document();
    if (!m_session.hasDocument() || document.isLocked())
        return false;
    bool changed = false;
    // recordEdit returns the edit's number; 0 is taken as no edit recorded, so there is nothing to
    // revert or undo.
    const quint64 edit = document.recordEdit([&] { changed = change(); });
    // For example, a change returning false under edit 5 reverts edit 5, while edit 0 skips the
    // revert; both return false.
    if (!changed || edit == 0) {
        try {
            if (edit != 0)
                document.revertEdit(edit);
        } catch (const PDFError&) {
            // The change changed nothing the user asked for: what is left of it stays.
        }
        return false;
    }
    // makeRecord turns the edit number into the undo record, here formFieldEdit or metadataEdit.
    m_session.pushUndo(makeRecord(edit));
    return true;
}

bool DocumentEdits::editFormField(PDFPage page, const std::function<bool(PDFPage&)>& change)
{
    // A page of a document no longer on screen (a replaced one) would take an edit nobody sees.
    if (m_session.document()->indexForPage(page) < 0)
        return false;
    return recordDocumentEdit([&] { return change(page); }, &TrelkUndoRecord::formFieldEdit);
}

bool DocumentEdits::applyMetadata(const DocumentMetadata& shown, const DocumentMetadata& edited)
{
    return recordDocumentEdit(
        [&] {
            // The change always reports true, so an undo step is pushed whenever recordEdit gave a
            // non-zero edit number.
            edited.apply(*m_session.document(), shown);
            return true;
        },
        &TrelkUndoRecord::metadataEdit);
}

bool DocumentEdits::stripPrivateMetadata()
{
    return recordDocumentEdit(
        [&] {
            PDFExportEngine::stripPrivateMetadata(*m_session.document());
            return true;
        },
        &TrelkUndoRecord::metadataEdit);
}

} // namespace trelk
