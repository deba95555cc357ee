#include "PDF/PDFTextLayer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <limits>

namespace trelk {

namespace {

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

PDFTextLayer::PDFTextLayer(fz_context* ctx, pdf_page* page, pdf_obj* pageObject)
{
    const fz_matrix engineToPage = fz_invert_matrix(pageSpaceToEngine(ctx, pageObject));
    FzStextRef text(ctx);
    runGuarded(ctx, [&] {
        fz_stext_options options{};
        options.flags = FZ_STEXT_PRESERVE_LIGATURES;
        text.reset(fz_new_stext_page_from_page(ctx, &page->super, &options));
    });
    // MuPDF splits a line where its words stand far apart ("1", "Foo" and "2" of a table row); like
    // pdftotext, fragments that follow one another on the same baseline are one line again,
    // joined by a space.
    std::optional<fz_rect> previousLine;
    for (fz_stext_block* block = text.get()->first_block; block; block = block->next) {
        if (block->type != FZ_STEXT_BLOCK_TEXT)
            continue;
        for (fz_stext_line* line = block->u.t.first_line; line; line = line->next) {
            if (!line->first_char)
                continue;
            const bool continues = previousLine && continuesLine(*previousLine, line->bbox, line->dir);
            if (previousLine && !continues)
                ++m_lineCount;
            if (continues && !m_characters.empty() && !m_characters.back().text[0].isSpace() && line->first_char->c != ' ') {
                Character space;
                space.text[0] = QLatin1Char(' ');
                space.length = 1;
                const fz_rect gap{previousLine->x1, std::min(previousLine->y0, line->bbox.y0), std::max(previousLine->x1, line->bbox.x0),
                                  std::max(previousLine->y1, line->bbox.y1)};
                space.bounds = mapRect(engineToPage, fromEngineRect(gap));
                space.line = m_lineCount;
                m_characters.push_back(space);
            }
            for (fz_stext_char* ch = line->first_char; ch; ch = ch->next) {
                Character character;
                const char32_t code = static_cast<char32_t>(ch->c);
                if (QChar::requiresSurrogates(code)) {
                    character.text[0] = QChar(QChar::highSurrogate(code));
                    character.text[1] = QChar(QChar::lowSurrogate(code));
                    character.length = 2;
                } else {
                    character.text[0] = QChar(static_cast<char16_t>(code));
                    character.length = 1;
                }
                character.bounds = mapRect(engineToPage, fromEngineRect(fz_rect_from_quad(ch->quad)));
                character.line = m_lineCount;
                m_characters.push_back(character);
            }
            previousLine = line->bbox;
        }
    }
    if (previousLine)
        ++m_lineCount;
    int line = -1;
    for (size_t i = 0; i < m_characters.size(); ++i) {
        const Character& character = m_characters[i];
        if (line >= 0 && character.line != line) {
            m_haystack += QLatin1Char(' ');
            m_owner.push_back(-1);
        }
        line = character.line;
        for (int k = 0; k < character.length; ++k) {
            m_haystack += character.text[k];
            m_owner.push_back(static_cast<int>(i));
        }
    }
    m_folded = m_haystack.toCaseFolded();
}

QString PDFTextLayer::plainText() const
{
    QString text;
    int line = -1;
    for (const Character& character : m_characters) {
        if (line >= 0 && character.line != line)
            text += QLatin1Char('\n');
        line = character.line;
        text.append(character.text, character.length);
    }
    return text;
}

std::vector<PDFSelectionLine> PDFTextLayer::piecesFor(const PDFPage& page, const std::vector<int>& characterIndices) const
{
    std::vector<PDFSelectionLine> pieces;
    int currentLine = -1;
    for (int index : characterIndices) {
        const Character& character = m_characters[static_cast<size_t>(index)];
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

std::vector<PDFSelectionLine> PDFTextLayer::linesInRect(const PDFPage& page, const QRectF& rect) const
{
    const QRectF area = rect.normalized();
    std::vector<int> indices;
    for (size_t i = 0; i < m_characters.size(); ++i) {
        if (area.contains(m_characters[i].bounds.center()))
            indices.push_back(static_cast<int>(i));
    }
    return piecesFor(page, indices);
}

std::vector<PDFSelectionLine> PDFTextLayer::linesBetween(const PDFPage& page, const QPointF& from, const QPointF& to) const
{
    if (m_characters.empty())
        return {};
    const auto nearest = [&](const QPointF& point) {
        int best = 0;
        double bestDistance = std::numeric_limits<double>::max();
        for (size_t i = 0; i < m_characters.size(); ++i) {
            const QRectF& box = m_characters[i].bounds;
            const double dx = std::max({box.left() - point.x(), 0.0, point.x() - box.right()});
            const double dy = std::max({box.top() - point.y(), 0.0, point.y() - box.bottom()});
            const double distance = dx * dx + dy * dy * 4; // prefer the line under the point
            if (distance < bestDistance) {
                bestDistance = distance;
                best = static_cast<int>(i);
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
    return piecesFor(page, indices);
}

std::vector<std::vector<PDFSelectionLine>> PDFTextLayer::search(const PDFPage& page, const QString& query) const
{
    std::vector<std::vector<PDFSelectionLine>> matches;
    const QString needle = query.toCaseFolded();
    if (needle.isEmpty())
        return matches;
    // Search the page text with line breaks as blanks, as a reader sees it.
    const QString& haystack = m_haystack;
    const QString& folded = m_folded;
    const std::vector<int>& owner = m_owner;
    // Case folding can change lengths for a few scripts; fall back to a plain case-insensitive search then.
    const bool sameLength = folded.size() == haystack.size();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = sameLength ? folded.indexOf(needle, from) : haystack.indexOf(query, from, Qt::CaseInsensitive);
        if (at < 0)
            break;
        const qsizetype length = sameLength ? needle.size() : query.size();
        std::vector<int> indices;
        for (qsizetype k = at; k < at + length && k < static_cast<qsizetype>(owner.size()); ++k) {
            const int index = owner[static_cast<size_t>(k)];
            if (index >= 0 && (indices.empty() || indices.back() != index))
                indices.push_back(index);
        }
        if (!indices.empty())
            matches.push_back(piecesFor(page, indices));
        from = at + std::max<qsizetype>(length, 1);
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
    withLoadedPage(core, pageObject, [&](pdf_page* page) { layer = std::make_shared<const PDFTextLayer>(ctx, page, pageObject); });
    return layer;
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
