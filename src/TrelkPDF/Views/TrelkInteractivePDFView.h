#pragma once

#include "Document/TrelkDocumentSession.h"

#include "PDF/PDFAnnotation.h"
#include "PDF/PDFFormWidget.h"
#include "PDF/PDFPage.h"
#include "Views/InlineAnnotationTextPopover.h"
#include "Views/PDFView.h"
#include "Views/SignatureSource.h"

#include <QPointer>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>
#include <vector>

namespace trelk {

class PDFCanvasViewCoordinator;

// The page view of the document area, where the user marks up pages with the session's tool:
// the select tool selects, moves, resizes, deletes and edits annotations and fills in form fields;
// the text-markup tools leave the text selection to the page view and mark it up on release; the
// text box and note tools ask for their text in a popover; stamps and signatures are placed at the
// click; the other tools draw a live preview while dragging and make their mark on release. Every
// creation, deletion, move and resize is one step of the session's undo history.
class TrelkInteractivePDFView : public PDFView {
    Q_OBJECT

public:
    // Grown around an annotation's bounds when looking for the one under the pointer.
    static constexpr double hitTolerance = 4;
    // The resize handle: a square of this size centred on the selection's bottom-right corner.
    static constexpr double handleSize = 10;
    static constexpr double minimumResizeWidth = 28;
    static constexpr double minimumResizeHeight = 20;
    static constexpr double minimumSignatureHeight = 18;
    // Drags up to this size (points) make no line, arrow, shape or redaction mark.
    static constexpr double minimumDragSize = 6;

    explicit TrelkInteractivePDFView(QWidget* parent = nullptr);
    ~TrelkInteractivePDFView() override;

    TrelkDocumentSession* session() const { return m_session; }
    void setSession(TrelkDocumentSession* session);
    // Where placed signatures come from; without one the signature tool places nothing.
    SignatureSource* signatureSource() const { return m_signatureSource; }
    void setSignatureSource(SignatureSource* source) { m_signatureSource = source; }
    PDFCanvasViewCoordinator* interactionDelegate() const { return m_interactionDelegate; }
    void setInteractionDelegate(PDFCanvasViewCoordinator* delegate) { m_interactionDelegate = delegate; }

    // The view takes the keyboard focus when clicked, so it receives key events.
    bool acceptsFirstResponder() const { return true; }

    // The selection, outlined and movable; null while nothing is selected.
    PDFAnnotation selectedAnnotation() const { return m_selectedAnnotation; }
    PDFPage selectedAnnotationPage() const { return m_selectedAnnotationPage; }
    bool isDrawingNewAnnotation() const { return m_isDrawingNewAnnotation; }
    bool isMovingSelectedAnnotation() const { return m_isMovingSelectedAnnotation; }
    bool isResizingSelectedAnnotation() const { return m_isResizingSelectedAnnotation; }
    const std::vector<QPointF>& inkPoints() const { return m_inkPoints; }
    // The text popover while one is open.
    InlineAnnotationTextPopover* textPopover() const { return m_popover; }
    // The editor over a form field while the user fills it in: a line or text editor over a text
    // field, a combo box with its list open over a combo box field.
    QWidget* formFieldEditor() const { return m_formEditor; }

    // The topmost annotation under a page point that the select tool can take: form fields and
    // links are left to the page view.
    static PDFAnnotation topEditableAnnotation(const PDFPage& page, const QPointF& pagePoint);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void drawOverlay(QPainter& painter) override;

private:
    void updateCursor();
    // Whether the selection is still on its page (an undo may have taken it away); clears it if not.
    bool hasLiveSelection();
    void select(const PDFAnnotation& annotation, const PDFPage& page);
    // Gives the selection the bounds a move or resize has reached, starting again from the
    // annotation as it was when the drag began, so that the drag is one recorded change.
    void setDraggedBounds(const QRectF& bounds);
    // Takes back the change of a drag that ends where it began.
    void dropDragEdit();
    void clearAnnotationSelection();
    // Adds a new mark, selects it and records it; shows `status` when it is not empty.
    void addNewAnnotation(PDFPage page, PDFAnnotation annotation, const QString& status = {});

    void selectToolPress(QMouseEvent* event, const PDFPage& page, const QPointF& pagePoint);
    void editAnnotationText(const PDFAnnotation& annotation, const PDFPage& page, const QPointF& viewPoint);
    void askForTextBox(const PDFPage& page, const QPointF& pagePoint, const QPointF& viewPoint);
    void askForStickyNote(const PDFPage& page, const QPointF& pagePoint, const QPointF& viewPoint);
    void finishDrawing(const QPointF& viewPoint);
    void placeStamp(PDFPage page, const QPointF& pagePoint, TrelkDocumentSession& session);
    void placeSignature(PDFPage page, const QPointF& pagePoint, TrelkDocumentSession& session);
    void presentTextEditorPopover(const QPointF& viewPoint, const QString& title, const QString& initialText,
                                  std::function<void(const QString&)> onCommit);

    // Form fields.
    bool handleFormWidgetClick(const PDFPage& page, const QPointF& pagePoint, Qt::KeyboardModifiers modifiers);
    // Where an editor goes over a widget: upright, at the widget's own size at the current zoom,
    // centred on the widget as the page shows it (turned on a rotated page).
    QRect formEditorRect(const PDFPage& page, const PDFFormWidget& widget) const;
    void openFormFieldEditor(const PDFPage& page, const PDFFormWidget& widget);
    void openFormChoiceEditor(const PDFPage& page, const PDFFormWidget& widget);
    void chooseListBoxEntry(const PDFPage& page, const PDFFormWidget& widget, const QPointF& pagePoint,
                            Qt::KeyboardModifiers modifiers);
    // Puts chosen values into a combo box or list box field; true when the field took them.
    bool applyFormChoice(PDFPage page, const PDFFormWidget& widget, const QStringList& values);
    // Fills in a field of a page of the session's document through `change`, as one undo step;
    // true when the field took the change.
    bool applyFormEdit(const PDFPage& page, const std::function<bool(PDFPage&)>& change);
    // The list box under a view point that can scroll down (direction 1) or up (-1), and its page.
    std::optional<PDFFormWidget> scrollableListBoxAt(const QPointF& viewPoint, int direction, PDFPage& page) const;
    bool isPartOfFormEditor(const QObject* object) const;
    void closeFormFieldEditor(bool commit);

    void drawSelection(QPainter& painter);
    void drawPreview(QPainter& painter);

    // Held weakly: the view never keeps its session or signature source alive.
    QPointer<TrelkDocumentSession> m_session;
    QPointer<SignatureSource> m_signatureSource;
    QPointer<PDFCanvasViewCoordinator> m_interactionDelegate;
    QMetaObject::Connection m_sessionConnection;

    // Drawing, moving and resizing marks; points in the page space of `m_dragPage` or of the
    // selected annotation's page.
    PDFPage m_dragPage;
    QPointF m_dragStartPoint;
    QPointF m_dragCurrentPoint;
    std::vector<QPointF> m_inkPoints;
    bool m_isDrawingNewAnnotation = false;
    PDFAnnotation m_selectedAnnotation;
    PDFPage m_selectedAnnotationPage;
    QRectF m_annotationOriginalBounds;
    // Where the selection was shown then (PDFAnnotation::shownBounds): moves and resizes follow
    // the pointer over what the user sees.
    QRectF m_annotationOriginalShownBounds;
    QPointF m_annotationDragOffset;
    bool m_isResizingSelectedAnnotation = false;
    bool m_isMovingSelectedAnnotation = false;
    // The document's record of the move or resize under way (0: none yet), which undo reverts
    // exactly: the annotation comes back with its own look and every entry as it was.
    quint64 m_dragEdit = 0;

    QPointer<InlineAnnotationTextPopover> m_popover;

    // Wheel turns not yet worth a whole row of a list box.
    int m_listWheelRemainder = 0;
    QPointer<QWidget> m_formEditor;
    PDFPage m_formPage;
    PDFFormWidget m_formWidget;
};

} // namespace trelk
