#pragma once

// Internal to the PDF layer: the boxes of one line of characters, packed. A box is four floats.
// Along a line each box is guessed from the one before (as tall, starting where that one ended)
// and from the width the caller expects of it, and only the difference from the guess is stored:
// nothing, one, two or four bytes per coordinate, after two bits per coordinate that say which. A
// line whose boxes all stand exactly as tall as the first stores that once, and then only the two
// coordinates along the line, their bits for two boxes in a byte. Unpacking gives back the very
// same floats, whatever the guesses were worth.

#include <algorithm>
#include <array>
#include <utility>
#include <bit>
#include <cstdint>
#include <span>
#include <vector>

namespace trelk {

// A character's box: x0 <= x1 and y0 <= y1 as the engine gives them, though any floats pack.
struct CharacterBox {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
};

// How a line runs in page space, which the guesses follow.
struct LineDirection {
    bool alongX = true;     // the text advances along x (else along y)
    bool backwards = false; // towards smaller coordinates
};

// The width along its line of the first character on a page with a given first UTF-16 unit and
// height (its size across the line): what the boxes of the others like it are guessed from.
struct ExpectedWidth {
    char16_t unit;
    float height;
    float width;

    static uint64_t keyOf(char16_t unit, float height) { return uint64_t(unit) << 32 | std::bit_cast<uint32_t>(height); }
    uint64_t key() const { return keyOf(unit, height); }
};

// The width for a character in `widths` (sorted by key), or 0 when it has none.
inline float expectedWidthIn(std::span<const ExpectedWidth> widths, char16_t unit, float height)
{
    const uint64_t key = ExpectedWidth::keyOf(unit, height);
    const auto found = std::lower_bound(widths.begin(), widths.end(), key,
                                        [](const ExpectedWidth& entry, uint64_t wanted) { return entry.key() < wanted; });
    return found != widths.end() && found->key() == key ? found->width : 0.0f;
}

// Appends the packed boxes of a line to `packed`. `expectedWidthOf(i, height)` gives the size along
// the line expected of box i, whose size across the line is `height`; unpacking must be given the
// same function.
template <typename ExpectedWidthOf>
void packLineBoxes(const CharacterBox* boxes, size_t count, LineDirection direction, ExpectedWidthOf&& expectedWidthOf,
                   std::vector<uint8_t>& packed);
// Unpacks `count` boxes packed from `packed` on into `boxes`. Returns where the line's bytes end.
template <typename ExpectedWidthOf>
const uint8_t* unpackLineBoxes(const uint8_t* packed, size_t count, LineDirection direction,
                               ExpectedWidthOf&& expectedWidthOf, CharacterBox* boxes);

namespace boxpacking {

// How a value differs from its guess.
enum Code : uint8_t { same = 0, oneByte = 1, twoBytes = 2, stored = 3 };
// The first byte of a line: whether its boxes are all as tall as the first one.
enum LineKind : uint8_t { anyLine = 0, flatLine = 1 };
// The most bytes a line takes beyond its boxes, and one box.
constexpr size_t lineHeader = 1 + 2 * 4;
constexpr size_t largestBox = 1 + 4 * 4;

// Floats as integers in the order of their values (negative zero just below positive zero), so
// that close values are close integers. Every bit pattern, NaNs included, maps to one integer and back.
inline int64_t ordinalOf(float value)
{
    const auto bits = std::bit_cast<uint32_t>(value);
    return (bits & 0x80000000u) ? -int64_t(bits & 0x7FFFFFFFu) - 1 : int64_t(bits);
}

inline float valueOf(int64_t ordinal)
{
    const uint32_t bits = ordinal < 0 ? uint32_t(-(ordinal + 1)) | 0x80000000u : uint32_t(ordinal);
    return std::bit_cast<float>(bits);
}

inline void storeValue(float value, uint8_t*& out)
{
    const auto bits = std::bit_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        *out++ = uint8_t(bits >> shift);
}

inline float storedValue(const uint8_t*& in)
{
    uint32_t bits = 0;
    for (int shift = 0; shift < 32; shift += 8)
        bits |= uint32_t(*in++) << shift;
    return std::bit_cast<float>(bits);
}

inline Code packValue(float value, float guess, uint8_t*& out)
{
    if (std::bit_cast<uint32_t>(value) == std::bit_cast<uint32_t>(guess))
        return same;
    const int64_t difference = ordinalOf(value) - ordinalOf(guess);
    if (difference >= INT8_MIN && difference <= INT8_MAX) {
        *out++ = uint8_t(int8_t(difference));
        return oneByte;
    }
    if (difference >= INT16_MIN && difference <= INT16_MAX) {
        const auto small = uint16_t(int16_t(difference));
        *out++ = uint8_t(small);
        *out++ = uint8_t(small >> 8);
        return twoBytes;
    }
    storeValue(value, out);
    return stored;
}

inline float unpackValue(unsigned code, float guess, const uint8_t*& in)
{
    switch (code) {
    case same:
        return guess;
    case oneByte:
        return valueOf(ordinalOf(guess) + int8_t(*in++));
    case twoBytes: {
        const auto small = int16_t(uint16_t(in[0] | (in[1] << 8)));
        in += 2;
        return valueOf(ordinalOf(guess) + small);
    }
    default:
        return storedValue(in);
    }
}

// Coordinates as indices into x0, y0, x1, y1, in the order they are guessed: the two across the
// line, the edge the text enters a box by, and the edge it leaves by.
template <bool alongX, bool backwards>
struct Order {
    static constexpr int low = alongX ? 0 : 1;
    static constexpr int across0 = alongX ? 1 : 0;
    static constexpr int across1 = across0 + 2;
    static constexpr int entry = backwards ? low + 2 : low;
    static constexpr int exit = backwards ? low : low + 2;
    static float exitGuess(float entryValue, float width) { return backwards ? entryValue - width : entryValue + width; }
};

template <typename Order, typename ExpectedWidthOf>
void pack(const CharacterBox* boxes, size_t count, ExpectedWidthOf& expectedWidthOf, uint8_t*& out)
{
    const auto acrossBits = [](const CharacterBox& box) {
        const auto coordinates = std::bit_cast<std::array<uint32_t, 4>>(box);
        return std::pair(coordinates[Order::across0], coordinates[Order::across1]);
    };
    const bool flat = count > 0 && std::all_of(boxes, boxes + count, [&](const CharacterBox& box) {
        return acrossBits(box) == acrossBits(boxes[0]);
    });
    *out++ = flat ? flatLine : anyLine;
    if (flat) {
        const auto first = std::bit_cast<std::array<float, 4>>(boxes[0]);
        storeValue(first[Order::across0], out);
        storeValue(first[Order::across1], out);
    }
    std::array<float, 4> previous{};
    uint8_t* codes = nullptr;
    for (size_t i = 0; i < count; ++i) {
        const auto box = std::bit_cast<std::array<float, 4>>(boxes[i]);
        unsigned acrossCodes = 0;
        if (!flat) {
            codes = out++;
            acrossCodes = packValue(box[Order::across0], previous[Order::across0], out);
            acrossCodes |= packValue(box[Order::across1], previous[Order::across1], out) << 2;
        } else if (i % 2 == 0) {
            codes = out++;
            *codes = 0;
        }
        unsigned alongCodes = packValue(box[Order::entry], previous[Order::exit], out);
        const float width = expectedWidthOf(i, box[Order::across1] - box[Order::across0]);
        alongCodes |= packValue(box[Order::exit], Order::exitGuess(box[Order::entry], width), out) << 2;
        if (flat)
            *codes = uint8_t(*codes | alongCodes << (i % 2 * 4));
        else
            *codes = uint8_t(acrossCodes | alongCodes << 4);
        previous = box;
    }
}

template <typename Order, typename ExpectedWidthOf>
const uint8_t* unpack(const uint8_t* in, size_t count, ExpectedWidthOf& expectedWidthOf, CharacterBox* boxes)
{
    const bool flat = *in++ == flatLine;
    std::array<float, 4> box{};
    if (flat) {
        box[Order::across0] = storedValue(in);
        box[Order::across1] = storedValue(in);
    }
    unsigned codes = 0;
    for (size_t i = 0; i < count; ++i) {
        unsigned alongCodes = 0;
        if (!flat) {
            codes = *in++;
            box[Order::across0] = unpackValue(codes & 3, box[Order::across0], in);
            box[Order::across1] = unpackValue((codes >> 2) & 3, box[Order::across1], in);
            alongCodes = codes >> 4;
        } else {
            if (i % 2 == 0)
                codes = *in++;
            alongCodes = (codes >> (i % 2 * 4)) & 15;
        }
        box[Order::entry] = unpackValue(alongCodes & 3, box[Order::exit], in);
        const float width = expectedWidthOf(i, box[Order::across1] - box[Order::across0]);
        box[Order::exit] = unpackValue(alongCodes >> 2, Order::exitGuess(box[Order::entry], width), in);
        boxes[i] = std::bit_cast<CharacterBox>(box);
    }
    return in;
}

} // namespace boxpacking

template <typename ExpectedWidthOf>
void packLineBoxes(const CharacterBox* boxes, size_t count, LineDirection direction, ExpectedWidthOf&& expectedWidthOf,
                   std::vector<uint8_t>& packed)
{
    using namespace boxpacking;
    const size_t start = packed.size();
    packed.resize(start + lineHeader + count * largestBox);
    uint8_t* out = packed.data() + start;
    if (direction.alongX)
        direction.backwards ? pack<Order<true, true>>(boxes, count, expectedWidthOf, out)
                            : pack<Order<true, false>>(boxes, count, expectedWidthOf, out);
    else
        direction.backwards ? pack<Order<false, true>>(boxes, count, expectedWidthOf, out)
                            : pack<Order<false, false>>(boxes, count, expectedWidthOf, out);
    packed.resize(size_t(out - packed.data()));
}

template <typename ExpectedWidthOf>
const uint8_t* unpackLineBoxes(const uint8_t* packed, size_t count, LineDirection direction,
                               ExpectedWidthOf&& expectedWidthOf, CharacterBox* boxes)
{
    using namespace boxpacking;
    if (direction.alongX)
        return direction.backwards ? unpack<Order<true, true>>(packed, count, expectedWidthOf, boxes)
                                   : unpack<Order<true, false>>(packed, count, expectedWidthOf, boxes);
    return direction.backwards ? unpack<Order<false, true>>(packed, count, expectedWidthOf, boxes)
                               : unpack<Order<false, false>>(packed, count, expectedWidthOf, boxes);
}

} // namespace trelk
