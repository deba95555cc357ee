#include "PDF/PDFTextLayer.h"

#include <QStringView>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <memory>
#include <type_traits>

namespace trelk {

namespace {

// fz_rect_from_quad, inline: it is asked for every character.
fz_rect rectOfQuad(const fz_quad& q)
{
    return fz_make_rect(fz_min(fz_min(q.ll.x, q.lr.x), fz_min(q.ul.x, q.ur.x)), fz_min(fz_min(q.ll.y, q.lr.y), fz_min(q.ul.y, q.ur.y)),
                        fz_max(fz_max(q.ll.x, q.lr.x), fz_max(q.ul.x, q.ur.x)), fz_max(fz_max(q.ll.y, q.lr.y), fz_max(q.ul.y, q.ur.y)));
}

// The way a line's baseline runs.
LineDirection baselineDirection(const fz_stext_line* line)
{
    LineDirection result;
    result.alongX = std::fabs(line->dir.x) >= std::fabs(line->dir.y);
    result.backwards = result.alongX ? line->dir.x < 0 : line->dir.y < 0;
    return result;
}

// Right-to-left scripts run against their baseline: which way the characters follow one another
// decides, when there are two to tell.
bool runsBackwards(const CharacterBox& first, const CharacterBox& last, LineDirection direction)
{
    return direction.alongX ? last.x0 + last.x1 < first.x0 + first.x1 : last.y0 + last.y1 < first.y0 + first.y1;
}

float widthAlong(const CharacterBox& box, LineDirection direction)
{
    return direction.alongX ? box.x1 - box.x0 : box.y1 - box.y0;
}

float heightAcross(const CharacterBox& box, LineDirection direction)
{
    return direction.alongX ? box.y1 - box.y0 : box.x1 - box.x0;
}

// Whether a line of the engine's text, running in direction `dir`, carries on the line before it:
// horizontal, starting at or after its end, and on the same baseline (the two overlap for most of
// the height of the smaller one).
bool continuesLine(const fz_rect& previous, const fz_rect& next, const fz_point& dir)
{
    if (std::abs(dir.y) > 0.05f || dir.x <= 0)
        return false;
    const float height = std::min(previous.y1 - previous.y0, next.y1 - next.y0);
    if (height <= 0)
        return false;
    const float overlap = std::min(previous.y1, next.y1) - std::max(previous.y0, next.y0);
    return overlap >= 0.7f * height && next.x0 >= previous.x1 - 0.25f * height;
}

} // namespace

// A page as read from the engine, before it is packed. Each thread keeps one and reuses it for every
// page it reads, so that reading many pages allocates its working memory once.
struct PDFTextLayer::Reading {
    std::vector<Line> lines;
    std::u16string units;              // the page's own text, lines joined by blanks
    std::vector<CharacterBox> boxes;   // by character, in the engine's space
    std::vector<float> expectedWidths; // by character
    std::vector<uint32_t> pairs;
    std::vector<Unfolded> unfolded;
    std::vector<uint8_t> packedBoxes;
    std::vector<ExpectedWidth> widthTable; // by key
    std::string narrowText;                // the searched text, as the layer keeps it
    std::u16string wideText;
    // The expected widths, by their key in a table of open addressing; a slot is taken when it holds
    // this page's generation.
    struct Slot {
        uint64_t key = 0;
        float width = 0;
        uint32_t generation = 0;
    };
    static constexpr size_t slotCount = 4096;
    std::vector<Slot> widthSlots = std::vector<Slot>(slotCount);
    uint32_t generation = 0;
    size_t takenSlots = 0;

    // This thread's, emptied. Not inlined: the caller then holds a plain reference, not one the
    // compiler looks up again in the thread's storage at every use.
    [[gnu::noinline]] static Reading& forThisThread()
    {
        thread_local Reading reading;
        reading.clear();
        return reading;
    }
    void clear()
    {
        lines.clear();
        units.clear();
        boxes.clear();
        expectedWidths.clear();
        pairs.clear();
        unfolded.clear();
        packedBoxes.clear();
        widthTable.clear();
        narrowText.clear();
        wideText.clear();
        if (++generation == 0) {
            widthSlots.assign(slotCount, Slot{});
            generation = 1;
        }
        takenSlots = 0;
    }
    // Gives back the memory of an unusually large page.
    void trim()
    {
        constexpr size_t keptCharacters = 1 << 16;
        if (boxes.capacity() > keptCharacters)
            *this = Reading();
    }
    Slot* slotFor(uint64_t key)
    {
        // Fibonacci hashing onto the 4096 slots; the table is never more than half full.
        for (size_t i = key * 0x9E3779B97F4A7C15ull >> 52;; i = (i + 1) % slotCount) {
            if (widthSlots[i].generation != generation || widthSlots[i].key == key)
                return &widthSlots[i];
        }
    }
    // The width expected of a character: that of the first one like it, which may be itself. A full
    // table takes no more, and characters it does not hold have none (0), as expectedWidthIn says.
    float expectedWidth(char16_t unit, float height, float width)
    {
        Slot* slot = slotFor(ExpectedWidth::keyOf(unit, height));
        if (slot->generation == generation)
            return slot->width;
        if (takenSlots >= slotCount / 2)
            return 0;
        *slot = {ExpectedWidth::keyOf(unit, height), width, generation};
        ++takenSlots;
        return width;
    }
    void makeWidthTable()
    {
        for (const Slot& slot : widthSlots) {
            if (slot.generation == generation)
                widthTable.push_back({char16_t(slot.key >> 32), std::bit_cast<float>(uint32_t(slot.key)), slot.width});
        }
        std::sort(widthTable.begin(), widthTable.end(), [](const ExpectedWidth& a, const ExpectedWidth& b) { return a.key() < b.key(); });
    }
};

namespace {

std::atomic<uint64_t> lastLayerSerial{0};

// Lays parts of plain data out one after the other in one allocation, each aligned as it needs.
class Storage {
public:
    // Where a part of `count` T will lie.
    template <typename T>
    size_t reserve(size_t count)
    {
        m_size = (m_size + alignof(T) - 1) / alignof(T) * alignof(T);
        const size_t offset = m_size;
        m_size += count * sizeof(T);
        return offset;
    }
    std::unique_ptr<std::byte[]> allocate() const { return std::make_unique_for_overwrite<std::byte[]>(std::max<size_t>(m_size, 1)); }
    // Copies `count` T to `offset` of `storage`, which reserve() gave for them.
    template <typename T>
    static std::span<const T> place(std::byte* storage, size_t offset, const T* from, size_t count)
    {
        static_assert(std::is_trivially_copyable_v<T>);
        T* to = reinterpret_cast<T*>(storage + offset);
        if (count > 0)
            std::memcpy(to, from, count * sizeof(T));
        return {to, count};
    }

private:
    size_t m_size = 0;
};

} // namespace

std::shared_ptr<const PDFTextLayer> PDFTextLayer::read(fz_context* ctx, pdf_page* page, pdf_obj* pageObject)
{
    const fz_matrix engineToPage = fz_invert_matrix(pageSpaceToEngine(ctx, pageObject));
    Reading& reading = Reading::forThisThread();
    FzStextRef text(ctx);
    runGuarded(ctx, [&] {
        fz_stext_options options{};
        options.flags = FZ_STEXT_PRESERVE_LIGATURES;
        text.reset(fz_new_stext_page_from_page(ctx, &page->super, &options));
    });
    Line entry;
    const auto addCharacter = [&](char32_t code, const fz_rect& rect) {
        char16_t firstUnit = 0;
        if (QChar::requiresSurrogates(code)) {
            firstUnit = QChar::highSurrogate(code);
            reading.units.push_back(firstUnit);
            reading.units.push_back(QChar::lowSurrogate(code));
            reading.pairs.push_back(uint32_t(reading.boxes.size()));
            entry.hasPairs = true;
        } else {
            firstUnit = static_cast<char16_t>(code);
            reading.units.push_back(firstUnit);
        }
        const CharacterBox box{rect.x0, rect.y0, rect.x1, rect.y1};
        reading.boxes.push_back(box);
        reading.expectedWidths.push_back(
            reading.expectedWidth(firstUnit, heightAcross(box, entry.direction), widthAlong(box, entry.direction)));
    };
    const auto endLine = [&] {
        if (reading.boxes.size() - entry.firstCharacter > 1)
            entry.direction.backwards = runsBackwards(reading.boxes[entry.firstCharacter], reading.boxes.back(), entry.direction);
        reading.lines.push_back(entry);
    };
    // MuPDF splits a line where its words stand far apart ("1", "Foo" and "2" of a table row); like
    // pdftotext, fragments that follow one another on the same baseline are one line again,
    // joined by a space that spans the gap.
    std::optional<fz_rect> previousLine;
    for (fz_stext_block* block = text.get()->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            if (!line->first_char)
                continue;
            const bool continues = previousLine && continuesLine(*previousLine, line->bbox, line->dir);
            if (!continues) {
                if (previousLine) {
                    endLine();
                    reading.units.push_back(u' ');
                }
                entry = Line();
                entry.firstCharacter = uint32_t(reading.boxes.size());
                entry.firstUnit = uint32_t(reading.units.size());
                entry.direction = baselineDirection(line);
            } else if (!QChar(reading.units.back()).isSpace() && line->first_char->c != ' ') {
                addCharacter(U' ', fz_make_rect(previousLine->x1, std::min(previousLine->y0, line->bbox.y0),
                                                std::max(previousLine->x1, line->bbox.x0), std::max(previousLine->y1, line->bbox.y1)));
            }
            for (fz_stext_char* ch = line->first_char; ch; ch = ch->next)
                addCharacter(static_cast<char32_t>(ch->c), rectOfQuad(ch->quad));
            previousLine = line->bbox;
        }
    }
    if (previousLine)
        endLine();
    // Everything the layer keeps is allocated once the engine's text is gone, in the room it
    // leaves: kept among the pages read next, it would scatter the heap they allocate from.
    text.reset();
    auto layer = std::make_shared<const PDFTextLayer>(reading, engineToPage);
    reading.trim();
    return layer;
}

PDFTextLayer::PDFTextLayer(Reading& reading, const fz_matrix& engineToPage) : m_serial(++lastLayerSerial), m_engineToPage(engineToPage)
{
    m_characterCount = reading.boxes.size();
    reading.makeWidthTable();
    for (size_t line = 0; line < reading.lines.size(); ++line) {
        Line& entry = reading.lines[line];
        const uint32_t end = line + 1 < reading.lines.size() ? reading.lines[line + 1].firstCharacter : uint32_t(m_characterCount);
        // What unpacking will find in the width table for each character.
        const float* expectedWidths = reading.expectedWidths.data() + entry.firstCharacter;
        entry.firstBoxByte = uint32_t(reading.packedBoxes.size());
        packLineBoxes(reading.boxes.data() + entry.firstCharacter, end - entry.firstCharacter, entry.direction,
                      [&](size_t i, float) { return expectedWidths[i]; }, reading.packedBoxes);
    }

    // Search the page text with line breaks as blanks, as a reader sees it, case folded. Folding
    // can change lengths for a few scripts: such a page is kept as it is and searched without.
    const std::u16string& units = reading.units;
    if (std::all_of(units.begin(), units.end(), [](char16_t unit) { return unit < 0x80; })) {
        // Folding ASCII lowers its capitals and nothing else.
        m_folded = true;
        reading.narrowText.resize(units.size());
        for (size_t unit = 0; unit < units.size(); ++unit) {
            const char16_t original = units[unit];
            const bool capital = original >= u'A' && original <= u'Z';
            reading.narrowText[unit] = char(capital ? original + (u'a' - u'A') : original);
            if (capital)
                reading.unfolded.push_back({uint32_t(unit), original});
        }
    } else {
        const QString folded = QString(reinterpret_cast<const QChar*>(units.data()), qsizetype(units.size())).toCaseFolded();
        m_folded = size_t(folded.size()) == units.size();
        const char16_t* searched = m_folded ? reinterpret_cast<const char16_t*>(folded.utf16()) : units.data();
        if (m_folded) {
            for (size_t unit = 0; unit < units.size(); ++unit) {
                if (units[unit] != searched[unit])
                    reading.unfolded.push_back({uint32_t(unit), units[unit]});
            }
        }
        if (m_folded && std::all_of(searched, searched + units.size(), [](char16_t unit) { return unit < 256; }))
            reading.narrowText.assign(searched, searched + units.size());
        else
            reading.wideText.assign(searched, searched + units.size());
    }

    Storage storage;
    const size_t lines = storage.reserve<Line>(reading.lines.size());
    const size_t widths = storage.reserve<ExpectedWidth>(reading.widthTable.size());
    const size_t unfolded = storage.reserve<Unfolded>(reading.unfolded.size());
    const size_t pairs = storage.reserve<uint32_t>(reading.pairs.size());
    const size_t wideText = storage.reserve<char16_t>(reading.wideText.size());
    const size_t narrowText = storage.reserve<char>(reading.narrowText.size());
    const size_t boxes = storage.reserve<uint8_t>(reading.packedBoxes.size());
    m_storage = storage.allocate();
    std::byte* at = m_storage.get();
    m_lines = Storage::place(at, lines, reading.lines.data(), reading.lines.size());
    m_expectedWidths = Storage::place(at, widths, reading.widthTable.data(), reading.widthTable.size());
    m_unfolded = Storage::place(at, unfolded, reading.unfolded.data(), reading.unfolded.size());
    m_pairs = Storage::place(at, pairs, reading.pairs.data(), reading.pairs.size());
    const std::span<const char16_t> wide = Storage::place(at, wideText, reading.wideText.data(), reading.wideText.size());
    m_wideText = std::u16string_view(wide.data(), wide.size());
    const std::span<const char> narrow = Storage::place(at, narrowText, reading.narrowText.data(), reading.narrowText.size());
    m_narrowText = std::string_view(narrow.data(), narrow.size());
    m_boxes = Storage::place(at, boxes, reading.packedBoxes.data(), reading.packedBoxes.size());
}

uint32_t PDFTextLayer::lineEndCharacter(size_t line) const
{
    return line + 1 < m_lines.size() ? m_lines[line + 1].firstCharacter : uint32_t(m_characterCount);
}

uint32_t PDFTextLayer::lineEndUnit(size_t line) const
{
    // The next line starts after the blank that joins them.
    return line + 1 < m_lines.size() ? m_lines[line + 1].firstUnit - 1 : uint32_t(unitCount());
}

qsizetype PDFTextLayer::unitCount() const
{
    return qsizetype(m_narrowText.empty() ? m_wideText.size() : m_narrowText.size());
}

char16_t PDFTextLayer::searchedUnit(size_t unit) const
{
    return m_narrowText.empty() ? m_wideText[unit] : char16_t(uint8_t(m_narrowText[unit]));
}

// Room to unpack lines into. Each thread keeps one and reuses it from one line and one page to the
// next.
struct PDFTextLayer::Unpacking {
    std::vector<char16_t> units;   // the page's own, of the line
    std::vector<uint32_t> starts;  // of each character in `units`, and where the last one ends
    std::vector<CharacterBox> boxes;
    // Where the expected widths (PDFTextBoxes.h) of each Latin-1 unit start in the table of the
    // layer last unpacked (-1: none), so that most look-ups find theirs at once.
    uint64_t indexedLayer = 0;
    int16_t firstWidthOfUnit[256];

    // This thread's. Not inlined, as Reading::forThisThread.
    [[gnu::noinline]] static Unpacking& forThisThread()
    {
        thread_local Unpacking unpacking;
        return unpacking;
    }
    float expectedWidth(uint64_t layer, std::span<const ExpectedWidth> table, char16_t unit, float height)
    {
        if (unit > 255 || table.size() > size_t(INT16_MAX))
            return expectedWidthIn(table, unit, height);
        if (indexedLayer != layer) {
            indexedLayer = layer;
            std::fill(std::begin(firstWidthOfUnit), std::end(firstWidthOfUnit), int16_t(-1));
            for (size_t i = table.size(); i-- > 0;) {
                if (table[i].unit < 256)
                    firstWidthOfUnit[table[i].unit] = int16_t(i);
            }
        }
        const uint32_t heightBits = std::bit_cast<uint32_t>(height);
        for (int i = firstWidthOfUnit[unit]; i >= 0 && size_t(i) < table.size() && table[size_t(i)].unit == unit; ++i) {
            if (std::bit_cast<uint32_t>(table[size_t(i)].height) == heightBits)
                return table[size_t(i)].width;
        }
        return 0;
    }
};

template <typename Visit>
void PDFTextLayer::visitCharacters(uint32_t first, uint32_t last, Unpacking& unpacking, Visit&& visit) const
{
    const size_t firstLine = lineOfCharacter(first);
    auto unfolded = std::lower_bound(m_unfolded.begin(), m_unfolded.end(), m_lines[firstLine].firstUnit,
                                     [](const Unfolded& entry, uint32_t unit) { return entry.unit < unit; });
    auto pair = std::lower_bound(m_pairs.begin(), m_pairs.end(), m_lines[firstLine].firstCharacter);
    for (size_t line = firstLine; line < m_lines.size() && m_lines[line].firstCharacter <= last; ++line) {
        const Line& entry = m_lines[line];
        // Boxes unpack from the start of their line, and no further than needed.
        const uint32_t count = std::min(lineEndCharacter(line), last + 1) - entry.firstCharacter;
        unpacking.starts.clear();
        uint32_t unitCount = 0;
        for (uint32_t index = entry.firstCharacter; index < entry.firstCharacter + count; ++index) {
            const bool isPair = pair != m_pairs.end() && *pair == index;
            unpacking.starts.push_back(unitCount);
            unitCount += isPair ? 2 : 1;
            pair += isPair ? 1 : 0;
        }
        unpacking.starts.push_back(unitCount);
        unpacking.units.clear();
        for (uint32_t unit = entry.firstUnit; unit < entry.firstUnit + unitCount; ++unit) {
            while (unfolded != m_unfolded.end() && unfolded->unit < unit)
                ++unfolded;
            unpacking.units.push_back(unfolded != m_unfolded.end() && unfolded->unit == unit ? unfolded->original : searchedUnit(unit));
        }
        unpacking.boxes.resize(count);
        unpackLineBoxes(
            m_boxes.data() + entry.firstBoxByte, count, entry.direction,
            [&](size_t i, float height) {
                return unpacking.expectedWidth(m_serial, m_expectedWidths, unpacking.units[unpacking.starts[i]], height);
            },
            unpacking.boxes.data());
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t index = entry.firstCharacter + i;
            if (index >= first)
                visit(index, int(line), reinterpret_cast<const QChar*>(unpacking.units.data() + unpacking.starts[i]),
                      int(unpacking.starts[i + 1] - unpacking.starts[i]), unpacking.boxes[i]);
        }
        // The next line's pairs are found from where this line's search left off.
        pair = std::lower_bound(pair, m_pairs.end(), lineEndCharacter(line));
    }
}

QRectF PDFTextLayer::boundsOf(const CharacterBox& box) const
{
    return mapRect(m_engineToPage, fromEngineRect(fz_make_rect(box.x0, box.y0, box.x1, box.y1)));
}

std::vector<PDFTextLayer::Character> PDFTextLayer::characters() const
{
    std::vector<Character> characters;
    if (m_lines.empty())
        return characters;
    characters.reserve(m_characterCount);
    visitCharacters(0, uint32_t(m_characterCount - 1), Unpacking::forThisThread(), [&](uint32_t, int line, const QChar* text, int length, const CharacterBox& box) {
        Character character;
        std::copy(text, text + length, character.text);
        character.length = length;
        character.bounds = boundsOf(box);
        character.line = line;
        characters.push_back(character);
    });
    return characters;
}

QString PDFTextLayer::plainText() const
{
    QString text = m_narrowText.empty()
                       ? QString(reinterpret_cast<const QChar*>(m_wideText.data()), qsizetype(m_wideText.size()))
                       : QString::fromLatin1(m_narrowText.data(), qsizetype(m_narrowText.size()));
    QChar* units = text.data();
    for (const Unfolded& entry : m_unfolded)
        units[entry.unit] = QChar(entry.original);
    for (size_t line = 1; line < m_lines.size(); ++line)
        units[m_lines[line].firstUnit - 1] = QLatin1Char('\n');
    return text;
}

int PDFTextLayer::characterAtUnit(qsizetype unit) const
{
    if (unit < 0 || unit >= unitCount())
        return -1;
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), uint32_t(unit),
                                        [](uint32_t value, const Line& line) { return value < line.firstUnit; });
    const size_t line = size_t(after - m_lines.begin()) - 1;
    if (uint32_t(unit) >= lineEndUnit(line))
        return -1;
    const Line& entry = m_lines[line];
    if (!entry.hasPairs)
        return int(entry.firstCharacter + (uint32_t(unit) - entry.firstUnit));
    auto pair = std::lower_bound(m_pairs.begin(), m_pairs.end(), entry.firstCharacter);
    uint32_t start = entry.firstUnit;
    for (uint32_t index = entry.firstCharacter;; ++index) {
        const uint32_t length = pair != m_pairs.end() && *pair == index ? 2 : 1;
        if (length == 2)
            ++pair;
        if (uint32_t(unit) < start + length)
            return int(index);
        start += length;
    }
}

namespace {

std::vector<PDFSelectionLine> piecesOf(const PDFPage& page, const std::vector<PDFTextLayer::Character>& characters,
                                       const std::vector<int>& indices)
{
    std::vector<PDFSelectionLine> pieces;
    int currentLine = -1;
    for (int index : indices) {
        const PDFTextLayer::Character& character = characters[size_t(index)];
        if (character.line != currentLine) {
            pieces.push_back(PDFSelectionLine{page, character.bounds, QString()});
            currentLine = character.line;
        } else {
            pieces.back().bounds = pieces.back().bounds.united(character.bounds);
        }
        pieces.back().text.append(character.text, character.length);
    }
    return pieces;
}

} // namespace

std::vector<PDFSelectionLine> PDFTextLayer::linesInRect(const PDFPage& page, const QRectF& rect) const
{
    const QRectF area = rect.normalized();
    const std::vector<Character> all = characters();
    std::vector<int> indices;
    for (size_t i = 0; i < all.size(); ++i) {
        if (area.contains(all[i].bounds.center()))
            indices.push_back(int(i));
    }
    return piecesOf(page, all, indices);
}

std::vector<PDFSelectionLine> PDFTextLayer::linesBetween(const PDFPage& page, const QPointF& from, const QPointF& to) const
{
    const std::vector<Character> all = characters();
    if (all.empty())
        return {};
    const auto nearest = [&](const QPointF& point) {
        int best = 0;
        double bestDistance = std::numeric_limits<double>::max();
        for (size_t i = 0; i < all.size(); ++i) {
            const QRectF& box = all[i].bounds;
            const double dx = std::max({box.left() - point.x(), 0.0, point.x() - box.right()});
            const double dy = std::max({box.top() - point.y(), 0.0, point.y() - box.bottom()});
            const double distance = dx * dx + dy * dy * 4; // prefer the line under the point
            if (distance < bestDistance) {
                bestDistance = distance;
                best = int(i);
            }
        }
        return best;
    };
    int first = nearest(from);
    int last = nearest(to);
    if (first > last)
        std::swap(first, last);
    std::vector<int> indices;
    for (int i = first; i <= last; ++i)
        indices.push_back(i);
    return piecesOf(page, all, indices);
}

size_t PDFTextLayer::lineOfCharacter(uint32_t index) const
{
    const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), index,
                                        [](uint32_t value, const Line& line) { return value < line.firstCharacter; });
    return size_t(after - m_lines.begin()) - 1;
}

std::vector<PDFSelectionLine> PDFTextLayer::piecesOfRange(const PDFPage& page, uint32_t first, uint32_t last, Unpacking& unpacking) const
{
    std::vector<PDFSelectionLine> pieces;
    int currentLine = -1;
    visitCharacters(first, last, unpacking, [&](uint32_t, int line, const QChar* text, int length, const CharacterBox& box) {
        if (line != currentLine) {
            pieces.push_back(PDFSelectionLine{page, boundsOf(box), QString()});
            currentLine = line;
        } else {
            pieces.back().bounds = pieces.back().bounds.united(boundsOf(box));
        }
        pieces.back().text.append(text, length);
    });
    return pieces;
}

std::vector<std::vector<PDFSelectionLine>> PDFTextLayer::search(const PDFPage& page, const QString& query) const
{
    std::vector<std::vector<PDFSelectionLine>> matches;
    const QString needle = query.toCaseFolded();
    if (needle.isEmpty())
        return matches;
    // Text that folding would have changed in length is searched as it is, case-insensitively.
    const QString& sought = m_folded ? needle : query;
    const Qt::CaseSensitivity sensitivity = m_folded ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const qsizetype length = sought.size();
    // Only folded text is kept in one byte per unit: a needle unit beyond Latin-1 is in no such text.
    std::string narrowSought;
    if (!m_narrowText.empty()) {
        for (const QChar unit : sought) {
            if (unit.unicode() > 255)
                return matches;
            narrowSought.push_back(char(unit.unicode()));
        }
    }
    const auto find = [&](qsizetype from) -> qsizetype {
        if (m_narrowText.empty())
            return QStringView(m_wideText.data(), qsizetype(m_wideText.size())).indexOf(sought, from, sensitivity);
        if (size_t(from) > m_narrowText.size())
            return -1;
        const void* at = memmem(m_narrowText.data() + from, m_narrowText.size() - size_t(from), narrowSought.data(), narrowSought.size());
        return at ? qsizetype(static_cast<const char*>(at) - m_narrowText.data()) : -1;
    };
    Unpacking& unpacking = Unpacking::forThisThread();
    for (qsizetype at = find(0); at >= 0; at = find(at + std::max<qsizetype>(length, 1))) {
        // The characters the match's units belong to; blanks between lines belong to none.
        const qsizetype end = std::min(at + length, unitCount());
        int first = -1;
        for (qsizetype unit = at; unit < end && first < 0; ++unit)
            first = characterAtUnit(unit);
        int last = -1;
        for (qsizetype unit = end - 1; unit >= at && last < 0; --unit)
            last = characterAtUnit(unit);
        if (first >= 0)
            matches.push_back(piecesOfRange(page, uint32_t(first), uint32_t(last), unpacking));
    }
    return matches;
}

namespace {
// Text kept for about a thousand dense pages; beyond that, pages are read again when asked.
constexpr size_t keptTextCharacters = 3'000'000;
} // namespace

std::shared_ptr<const PDFTextLayer> keptTextLayer(PDFDocumentCore& core, pdf_obj* pageObject)
{
    auto found = core.textLayers.find(pdf_to_num(core.ctx(), pageObject));
    if (found == core.textLayers.end() || found->second.stamp != pageStamp(core, pageObject))
        return nullptr;
    return found->second.layer;
}

void keepTextLayer(PDFDocumentCore& core, pdf_obj* pageObject, quint64 stamp, std::shared_ptr<const PDFTextLayer> layer)
{
    if (!layer || stamp != pageStamp(core, pageObject))
        return;
    const int number = pdf_to_num(core.ctx(), pageObject);
    if (auto found = core.textLayers.find(number); found != core.textLayers.end()) {
        core.keptTextCharacters -= found->second.layer->characterCount();
        core.textLayers.erase(found);
    }
    while (core.keptTextCharacters + layer->characterCount() > keptTextCharacters && !core.textLayers.empty()) {
        core.keptTextCharacters -= core.textLayers.begin()->second.layer->characterCount();
        core.textLayers.erase(core.textLayers.begin());
    }
    core.keptTextCharacters += layer->characterCount();
    core.textLayers[number] = {stamp, std::move(layer)};
}

std::shared_ptr<const PDFTextLayer> readTextLayer(const PDFDocumentCore& core, pdf_obj* pageObject)
{
    fz_context* ctx = core.ctx();
    std::shared_ptr<const PDFTextLayer> layer;
    withLoadedPage(core, pageObject, [&](pdf_page* page) { layer = PDFTextLayer::read(ctx, page, pageObject); });
    return layer;
}

std::shared_ptr<const PDFTextLayer> readTextLayerAt(const PDFDocumentCore& core, int index, pdf_obj* pageObject)
{
    fz_context* ctx = core.ctx();
    std::shared_ptr<const PDFTextLayer> layer;
    bool samePage = false;
    withLoadedPageAt(core, index, [&](pdf_page* page) {
        samePage = pdf_to_num(ctx, page->obj) == pdf_to_num(ctx, pageObject);
        if (samePage)
            layer = PDFTextLayer::read(ctx, page, pageObject);
    });
    return samePage ? layer : readTextLayer(core, pageObject);
}

std::shared_ptr<const PDFTextLayer> textLayerOf(PDFDocumentCore& core, pdf_obj* pageObject)
{
    fz_context* ctx = core.ctx();
    int index = -1;
    runGuarded(ctx, [&] { index = pdf_lookup_page_number(ctx, core.document, pageObject); });
    if (index < 0)
        throw PDFError("The page is not part of its document.");
    if (auto kept = keptTextLayer(core, pageObject))
        return kept;
    const quint64 stamp = pageStamp(core, pageObject);
    auto layer = readTextLayer(core, pageObject);
    keepTextLayer(core, pageObject, stamp, layer);
    return layer;
}

} // namespace trelk
