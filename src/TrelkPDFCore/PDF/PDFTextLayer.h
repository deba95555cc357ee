#pragma once

// Internal to the PDF layer: the text of one page, in page space. Plain data once made: it is
// kept per page revision (textLayerOf) and may be made on any thread.
//
// Kept compact, since a search keeps the text of every page it read: the text once, as it is
// searched (case folded, in one byte per character where it can), with the few characters whose
// folding changed them; the lines; and each character's box as the engine gives it, packed along
// its line (PDFTextBoxes.h): about 4 bytes a character of body text, where a record with a
// rectangle took 60.
// Boxes are unpacked and turned into page space when asked for, line by line.

#include "PDF/PDFLayerInternal.h"
#include "PDF/PDFSelection.h"
#include "PDF/PDFTextBoxes.h"

#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace trelk {

class PDFTextLayer {
    // What a page is read into before it is packed.
    struct Reading;

public:
    // One character as the page shows it.
    struct Character {
        QChar text[2];
        int length = 0;    // UTF-16 units in text
        QRectF bounds;     // page space
        int line = 0;      // its line on the page, counted from 0 in reading order
    };

    // Reads the page's text. Throws PDFError.
    static std::shared_ptr<const PDFTextLayer> read(fz_context* ctx, pdf_page* page, pdf_obj* pageObject);
    // Packs what read() read (public for make_shared only).
    PDFTextLayer(Reading& reading, const fz_matrix& engineToPage);
    PDFTextLayer(const PDFTextLayer&) = delete;
    PDFTextLayer& operator=(const PDFTextLayer&) = delete;

    QString plainText() const;
    size_t characterCount() const { return m_characterCount; }
    // Every character in reading order, with its box (unpacked for this call).
    std::vector<Character> characters() const;
    std::vector<PDFSelectionLine> linesInRect(const PDFPage& page, const QRectF& rect) const;
    std::vector<PDFSelectionLine> linesBetween(const PDFPage& page, const QPointF& from, const QPointF& to) const;
    // Each match as the line pieces it covers.
    std::vector<std::vector<PDFSelectionLine>> search(const PDFPage& page, const QString& query) const;

private:
    struct Line {
        uint32_t firstCharacter = 0;
        uint32_t firstUnit = 0;     // in the searched text
        uint32_t firstBoxByte = 0;  // in m_boxes
        LineDirection direction;
        bool hasPairs = false;      // holds characters of two UTF-16 units
    };
    // A UTF-16 unit of the page's own text that case folding changed.
    struct Unfolded {
        uint32_t unit;
        char16_t original;
    };

    uint32_t lineEndCharacter(size_t line) const;
    uint32_t lineEndUnit(size_t line) const;
    qsizetype unitCount() const;
    char16_t searchedUnit(size_t unit) const;
    // Calls visit(index, line, text, length, box) for each character [first, last], with the
    // page's own letters and the box as packed.
    struct Unpacking;
    template <typename Visit>
    void visitCharacters(uint32_t first, uint32_t last, Unpacking& unpacking, Visit&& visit) const;
    size_t lineOfCharacter(uint32_t index) const;
    // A character's box in page space.
    QRectF boundsOf(const CharacterBox& box) const;
    // Characters [first, last] as one piece per line.
    std::vector<PDFSelectionLine> piecesOfRange(const PDFPage& page, uint32_t first, uint32_t last, Unpacking& unpacking) const;
    // The character a unit of the searched text belongs to; -1 for the blank between two lines.
    int characterAtUnit(qsizetype unit) const;

    // Tells layers apart for what unpacking keeps from one call to the next.
    const uint64_t m_serial;
    // Boxes are kept as the engine gives them, in its space.
    fz_matrix m_engineToPage = fz_identity;
    size_t m_characterCount = 0;
    // The parts below (but m_folded) lie in this one allocation: a page kept as one block of the
    // heap leaves it whole for the pages read after it, where eight blocks would scatter it.
    std::unique_ptr<std::byte[]> m_storage;
    std::span<const Line> m_lines;
    // The text as searched, lines joined by blanks: case folded when folding keeps every length
    // (m_folded), else as on the page. One byte per unit when every unit fits (Latin-1), else two.
    std::string_view m_narrowText;
    std::u16string_view m_wideText;
    bool m_folded = false;
    std::span<const Unfolded> m_unfolded; // by unit
    // Characters of two units (by index), for lines that have them.
    std::span<const uint32_t> m_pairs;
    // What the boxes were packed with (PDFTextBoxes.h): the width along its line of the first
    // character of each first unit and height, by both.
    std::span<const ExpectedWidth> m_expectedWidths;
    std::span<const uint8_t> m_boxes;
};

// The text layer of a page of `core`, read once per page revision and kept in the document.
// Throws PDFError when the page is in no document or its text cannot be read.
std::shared_ptr<const PDFTextLayer> textLayerOf(PDFDocumentCore& core, pdf_obj* pageObject);
// The kept text layer of the page's current look, or null; reads nothing.
std::shared_ptr<const PDFTextLayer> keptTextLayer(PDFDocumentCore& core, pdf_obj* pageObject);
// Keeps a layer read elsewhere (on a snapshot of the document) for the page, when the page still
// has the look `stamp` (see pageStamp) that the layer was read from.
void keepTextLayer(PDFDocumentCore& core, pdf_obj* pageObject, quint64 stamp, std::shared_ptr<const PDFTextLayer> layer);
// Reads the page's text without keeping it. Throws PDFError.
std::shared_ptr<const PDFTextLayer> readTextLayer(const PDFDocumentCore& core, pdf_obj* pageObject);
// The same for the page object at `index`, when the caller knows it to be there (a page found
// elsewhere is read as readTextLayer reads it).
std::shared_ptr<const PDFTextLayer> readTextLayerAt(const PDFDocumentCore& core, int index, pdf_obj* pageObject);

} // namespace trelk
