#pragma once

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTransform>
#include <memory>
#include <optional>
#include <vector>

namespace trelk {

class PDFAnnotation;
struct PDFFormWidget;
class PDFPageText;
class PDFSelection;
struct PDFLink;
struct PDFPageHandle;

enum class PDFDisplayBox { mediaBox, cropBox };

// A handle to one page. Copies share the page; it stays valid while pages around it are
// inserted, removed or moved. Geometry is in page space: the unrotated user space the file stores,
// y up, in user units. A user unit is a point unless the page sets /UserUnit; sizes as shown and
// rasters are in points, with the user unit applied, as every reader draws the page.
class PDFPage {
public:
    PDFPage() = default;

    bool isNull() const { return !m_handle; }
    explicit operator bool() const { return !isNull(); }
    bool operator==(const PDFPage& other) const;
    bool operator!=(const PDFPage& other) const { return !(*this == other); }

    // Zero-based position in its document, or -1 when the page is in none.
    int index() const;

    // Rotation in degrees, a multiple of 90 in 0...270; a stored angle that is not a multiple of 90
    // reads as the nearest one, as the engine draws it.
    int rotation() const;
    void setRotation(int degrees);

    QRectF boundsForBox(PDFDisplayBox box = PDFDisplayBox::mediaBox) const;
    // Sets the page's own media box or crop box (page space).
    void setBoundsForBox(const QRectF& bounds, PDFDisplayBox box = PDFDisplayBox::mediaBox);
    // Points per user unit: the page's /UserUnit, 1 for most pages.
    double userUnit() const;
    // Size of the page as shown, in points: the media box times the user unit, with width and height
    // exchanged for 90 and 270.
    QSizeF displaySize() const;
    // Maps page space to the page as it is shown at one point per unit: the crop box turned
    // upright, y down, its top-left corner at the origin, scaled by the user unit.
    QTransform displayTransform() const;
    // The crop box as shown (rotation and user unit applied), in points.
    QSizeF displayedCropSize() const;

    // Link areas from bottom to top. Empty when the page's links cannot be read.
    std::vector<PDFLink> links() const;

    // Annotations from bottom to top, popups included (each follows its annotation wherever the
    // file puts it). Annotations the file writes straight into the page's list become objects of
    // their own on first listing, so that handles can name them.
    std::vector<PDFAnnotation> annotations() const;
    PDFAnnotation annotationWithUniqueName(const QString& uniqueName) const;
    // Adds on top (an annotation already on this page moves to the top) together with its popup.
    // An annotation of another document is copied in and the handle moves to the copy. False, and
    // nothing changes, when the annotation is on another page of this document: remove it there first.
    bool addAnnotation(PDFAnnotation& annotation);
    // Removes the annotation and its popup. False, and nothing changes, when the annotation is not
    // on this page.
    bool removeAnnotation(const PDFAnnotation& annotation);

    // Form field widgets from bottom to top (text fields, check boxes, radio buttons and the rest).
    // Empty when the page has none or they cannot be read.
    std::vector<PDFFormWidget> formWidgets() const;
    // The widget of `formWidgets()` that covers a page point (the topmost), if any.
    std::optional<PDFFormWidget> formWidgetAt(const QPointF& point) const;
    // Sets a text field's value and draws its widgets again. False when the widget is gone, is not a
    // text field, is read-only, or the field refuses the value. Throws PDFError on engine failure.
    bool setFormFieldText(const PDFFormWidget& widget, const QString& text);
    // Turns a check box or radio button on or off (a radio button that is on stays on) and draws the
    // field again. False when the widget is gone, is not such a button, or is read-only. Throws PDFError.
    bool toggleFormWidget(const PDFFormWidget& widget);
    // Chooses the entries of a combo box or list box by their export values (or, for an editable
    // combo box, sets a typed text) and draws the field's widgets on this page again, showing the
    // chosen entries' texts. No values clears a list box. False when the widget is gone, is not
    // such a field, is read-only, or is given values it does not take (several for a field that
    // takes one, a text that is no entry of a field that takes no typing). Throws PDFError.
    bool setFormFieldChoice(const PDFFormWidget& widget, const QStringList& values);
    // Scrolls a list box so that entry `topIndex` (clamped to what can be drawn first) is in its
    // first row, and draws it again. False when the widget is gone, is no list box, is read-only,
    // or already shows that entry first. Throws PDFError.
    bool scrollFormListBox(const PDFFormWidget& widget, int topIndex);

    // The text layer in reading order, lines joined by line breaks. Text and selections are empty
    // when the page's content cannot be read.
    QString string() const;
    // The text layer read once, for several searches of the same page.
    PDFPageText text() const;
    // The text under a rectangle, one selection line per text line that it touches.
    PDFSelection selectionForRect(const QRectF& rect) const;
    // The text from one point to another in reading order, as a drag selects it.
    PDFSelection selectionFromPoint(const QPointF& from, const QPointF& to) const;

    // The page alone, with its annotations, form fields and layers, as a complete PDF.
    QByteArray dataRepresentation() const;
    // A copy of the page in a document of its own.
    PDFPage copy() const;

    // Upright raster at `scale` pixels per point on white (dpi / 72), so a page with a user unit of 2
    // comes out twice as large as its box in user units. Empty image on failure or
    // when the raster would exceed `maximumPixels`.
    QImage render(double scale, bool withAnnotations = true, qint64 maximumPixels = defaultMaximumPixels) const;
    // Part of the upright raster: `pageRect` in page space, at `scale`.
    QImage renderRegion(const QRectF& pageRect, double scale, bool withAnnotations = true) const;
    QImage thumbnail(const QSize& size) const;
    // Maps page space to the upright raster made by render(scale).
    QTransform pageToImageTransform(double scale) const;

    static constexpr qint64 defaultMaximumPixels = 100'000'000;

private:
    friend class PDFDocument;
    friend class PDFAnnotation;
    friend struct PDFLayerAccess;
    explicit PDFPage(std::shared_ptr<PDFPageHandle> handle) : m_handle(std::move(handle)) {}
    std::shared_ptr<PDFPageHandle> m_handle;
};

} // namespace trelk
