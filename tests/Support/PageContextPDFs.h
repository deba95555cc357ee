#pragma once

// Small PDFs whose pages depend on what the document holds beside them (layers, form fields) or
// that the document points at from elsewhere (links, the structure tree, named destinations), and
// readers of what a saved file holds, through qpdf.

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace trelk::test {

// Three pages showing "Page 1" to "Page 3". Page 2's /Annots holds null, a number, a reference to
// an object the file does not have, a string and one square annotation; page 3's holds only a
// reference to a number and null.
QByteArray junkAnnotationsPDF();

// One letter page showing "Always" outside any layer, "<prefix> on" in the layer "<prefix> Shown"
// (on), and "<prefix> secret" over a black box at layeredHiddenBox in the layer "<prefix> Hidden"
// (off). /Order lists both under the label "<prefix> Layers"; they form one radio-button group.
QByteArray layeredPDF(const QByteArray& prefix);
// Page space.
inline const QRectF layeredHiddenBox(72, 300, 200, 100);

// How layerPairPDF names and switches its two layers.
enum class LayerPair {
    // "Notes Shown" (on) and "Notes Hidden" (off): /OFF names the hidden one.
    distinct,
    // Twins: two layers whose dictionaries are the same (both "Notes"), /OFF naming the second.
    twinsOffNamesTheSecond,
    // Twins listed hidden one first, against a base state of off /ON naming the second (the shown one).
    twinsOnNamesTheSecond,
};
// One letter page showing "Always" outside any layer, a black box at layerPairShownBox in the layer
// that is on, and a black box at layerPairHiddenBox with "Twin secret" in the layer that is off.
QByteArray layerPairPDF(LayerPair pair);
// Page space.
inline const QRectF layerPairShownBox(72, 500, 200, 100);
inline const QRectF layerPairHiddenBox(72, 300, 200, 100);

// One letter page showing "Form page" with two fields: the text field "person.name" (a field
// "person" whose kid "name" has one widget) holding `name`, and the check box "agree", which is its
// own widget, checked. The form's /DA names /Helv from its /DR, and /NeedAppearances is true.
QByteArray formPDF(const QByteArray& name);

// Three pages showing "Page 1" to "Page 3". Page 2 also shows crossReferencedMarker and is the
// target of everything that can point at a page: on page 1 a link with an explicit destination, one
// with a GoTo action and one through the named destination "chapter2"; "chapter2" in the /Names
// tree and "Old" in the /Dests dictionary; the open action; in the structure tree a paragraph on
// page 2 alone, a section whose content runs from page 1 onto page 2, and a form element of a
// widget on page 2, with the parent tree entries of page 2 and of that widget; the field
// "onDeleted" (one widget, on page 2) and the field "both" (widgets on pages 2 and 3). What points
// at other pages stays: the link to page 3, "chapter3" and "Keep", the paragraphs on pages 1 and 3,
// the field "onKept" on page 3.
QByteArray crossReferencedPDF();
inline constexpr char crossReferencedMarker[] = "DeletedPageMarker";

// One letter page showing "Notes page" with a note ("Question") and a reply to it ("Answer", /IRT
// to the note, /RT /R), each with its popup listed after it in /Annots.
QByteArray notesWithRepliesPDF();

// The objects of a file as `qpdf --json=2` gives them, with indirect references resolved.
class QpdfObjects {
public:
    explicit QpdfObjects(const QString& path);
    // Every object by its key ("obj:5 0 R"), and the trailer under "trailer".
    const QJsonObject& objects() const { return m_objects; }
    QJsonObject trailer() const;
    QJsonObject catalog() const;
    // `value` with an indirect reference ("5 0 R") replaced by the object it names.
    QJsonValue resolve(const QJsonValue& value) const;
    // The page objects in page order, and every object whose /Type is /Page, in the tree or not.
    QStringList pages() const;
    int objectsOfType(const QString& type) const;
    // A text string as written ("u:text" or "b:hex") read as text.
    static QString text(const QJsonValue& value);

private:
    QJsonObject m_objects;
    QStringList m_pages;
};

// What `qpdf --qdf --object-streams=disable` writes for the file: every object and stream as plain
// text, so that a search of the bytes finds what the file holds.
QByteArray qdfBytes(const QString& path);

} // namespace trelk::test
