#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace trelk {

class PDFPage;
struct PDFAnnotationHandle;

// Subtype names as they stand in a PDF file (without the slash).
namespace PDFAnnotationSubtype {
inline const QString text = QStringLiteral("Text");
inline const QString freeText = QStringLiteral("FreeText");
inline const QString line = QStringLiteral("Line");
inline const QString square = QStringLiteral("Square");
inline const QString circle = QStringLiteral("Circle");
inline const QString ink = QStringLiteral("Ink");
inline const QString highlight = QStringLiteral("Highlight");
inline const QString underline = QStringLiteral("Underline");
inline const QString strikeOut = QStringLiteral("StrikeOut");
inline const QString stamp = QStringLiteral("Stamp");
inline const QString widget = QStringLiteral("Widget");
inline const QString link = QStringLiteral("Link");
inline const QString popup = QStringLiteral("Popup");
inline const QString redact = QStringLiteral("Redact");
} // namespace PDFAnnotationSubtype

// Line ending names as they stand in a PDF file (/LE).
enum class PDFLineStyle { none, square, circle, diamond, openArrow, closedArrow };

// A handle to one annotation. Copies share the annotation: a change through one is seen by all.
// All geometry is in page space (points, y up, the page's unrotated user space).
// Line points, ink paths and quadrilateral points are relative to the origin of `bounds`, so
// moving or resizing the bounds carries them along.
//
// An annotation made with the constructor is detached until a page adds it; adding it to a page
// of another document moves this handle to the copy in that document.
class PDFAnnotation {
public:
    PDFAnnotation() = default;
    PDFAnnotation(const QRectF& bounds, const QString& subtype);

    bool isNull() const { return !m_handle; }
    explicit operator bool() const { return !isNull(); }
    bool operator==(const PDFAnnotation& other) const;
    bool operator!=(const PDFAnnotation& other) const { return !(*this == other); }

    QString type() const;
    // The page the annotation is on, or a null page while it is on none.
    PDFPage page() const;

    QRectF bounds() const;
    // Moves or resizes. The points of the drawing follow; the look is carried along, or fitted to
    // the new size as readers fit it, unless the engine drew it from the entries: then it is drawn
    // again at the new size.
    void setBounds(const QRectF& bounds);

    // /T, the annotation's user name. Empty optional when the file has none.
    std::optional<QString> userName() const;
    void setUserName(const QString& name);
    // /NM, a name unique within the document; every annotation added through this layer has one.
    QString uniqueName() const;

    QString contents() const;
    void setContents(const QString& contents);

    // /C with its opacity (/CA) as the colour's alpha. Invalid colour when the annotation has none.
    // For free text /C is the box's fill, and its alpha the fill's alone: text and border stay opaque.
    QColor color() const;
    void setColor(const QColor& color);
    // /IC, the fill of squares and circles; its alpha is the fill's alone, the outline stays opaque.
    QColor interiorColor() const;
    void setInteriorColor(const QColor& color);

    // Border width (/BS /W); nullopt when no border is set.
    std::optional<double> borderWidth() const;
    void setBorderWidth(double width);

    // Font of free text: family name as stored in /DA (a standard font resource such as "Helv"),
    // its size in points and its colour.
    QString fontName() const;
    double fontSize() const;
    QColor fontColor() const;
    void setFont(const QString& name, double size);
    void setFontColor(const QColor& color);

    QPointF startPoint() const;
    QPointF endPoint() const;
    void setLinePoints(const QPointF& start, const QPointF& end);
    PDFLineStyle startLineStyle() const;
    PDFLineStyle endLineStyle() const;
    void setLineStyles(PDFLineStyle start, PDFLineStyle end);

    // The turn of the annotation's look (/Rotate, degrees counter-clockwise in page space): the
    // rotation of the page it was placed on, so that its look reads upright there. 0 when none is
    // set; always a multiple of 90 in 0...270. The engine draws free text with it.
    int rotation() const;
    void setRotation(int degrees);

    // Whether readers keep the look upright when the page is turned (the NoRotate flag, with
    // NoZoom: how readers show text notes): they draw it unturned, its top-left corner where the
    // page puts the top-left corner (page space) of `bounds`.
    bool keepsUpright() const;
    void setKeepsUpright(bool upright);
    // The part of its page the annotation covers as readers draw it (page space): its bounds, but
    // for a look kept upright on a turned page the bounds turned about their top-left corner.
    QRectF shownBounds() const;
    // The bounds that show the annotation over `shown` (see shownBounds).
    QRectF boundsForShown(const QRectF& shown) const;

    // /Name of text notes and stamps ("Note", "Comment", ...).
    QString iconName() const;
    void setIconName(const QString& name);

    std::vector<std::vector<QPointF>> inkPaths() const;
    void addInkPath(const std::vector<QPointF>& path);

    // Quadrilaterals of text markup, four points each, in the order of the file.
    std::vector<QPointF> quadrilateralPoints() const;
    void setQuadrilateralPoints(const std::vector<QPointF>& points);

    // Callout line of free text (/CL): two or three points, the first at the spot the callout points
    // at, the last where the line meets the text box; relative to the bounds origin. Setting points
    // marks the free text as a callout (/IT /FreeTextCallout); an empty list removes both.
    std::vector<QPointF> calloutLinePoints() const;
    void setCalloutLinePoints(const std::vector<QPointF>& points);
    // The part of the bounds that holds the text box of a callout, or the drawn shape of a square or
    // circle (/RD), relative to the bounds origin; the whole bounds when none is set. Kept inside
    // the bounds. A resize scales it along with the appearance.
    QRectF innerRect() const;
    void setInnerRect(const QRectF& rect);

    // A rectangle (page space) that the program keeps with the annotation under a key of its own,
    // for a value no standard entry holds. Moving and resizing leave it as it is. Empty optional
    // when none is stored; setting none removes it.
    std::optional<QRectF> programRect(const QString& key) const;
    void setProgramRect(const QString& key, const std::optional<QRectF>& rect);
    // A number kept the same way.
    std::optional<double> programNumber(const QString& key) const;
    void setProgramNumber(const QString& key, const std::optional<double>& number);

    // Replaces the drawn look with the first page of a PDF, its media box fitted to the bounds.
    // Such an appearance is the annotation's own: moving and resizing scale it, nothing redraws it.
    // A page drawn upright for a page turned by `turnDegrees` (a multiple of 90: its width is the
    // bounds' height for 90 and 270) is turned counter-clockwise by that much into the bounds.
    void setCustomAppearance(const QByteArray& onePagePDF, int turnDegrees = 0);
    bool hasCustomAppearance() const;

private:
    // Runs an edit of the annotation's dictionary inside the engine's guard, then drops the
    // generated look so that it is drawn again, unless the look is the program's own.
    void editDrawing(const std::function<void()>& edit);

    friend class PDFPage;
    friend struct PDFLayerAccess;
    explicit PDFAnnotation(std::shared_ptr<PDFAnnotationHandle> handle) : m_handle(std::move(handle)) {}
    std::shared_ptr<PDFAnnotationHandle> m_handle;
};

} // namespace trelk
