#include "PDF/PDFTextBoxes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>

using namespace trelk;

namespace {

std::vector<uint32_t> bitsOf(const std::vector<CharacterBox>& boxes)
{
    std::vector<uint32_t> bits;
    for (const CharacterBox& box : boxes) {
        for (float value : {box.x0, box.y0, box.x1, box.y1})
            bits.push_back(std::bit_cast<uint32_t>(value));
    }
    return bits;
}

// A line of `count` boxes `height` tall whose text advances by `advance` per character from `start`
// along x (or y), the way an engine lays out one font at one size; boxes overlap by a little, as
// positions rounded to a grid make them.
std::vector<CharacterBox> laidOutLine(LineDirection direction, size_t count, float start, float advance, float height)
{
    std::vector<CharacterBox> boxes;
    float entry = start;
    for (size_t i = 0; i < count; ++i) {
        const float width = advance * float(1 + i % 3) / 2;
        const float exit = direction.backwards ? entry - width : entry + width;
        const float low = std::min(entry, exit);
        const float high = std::max(entry, exit);
        boxes.push_back(direction.alongX ? CharacterBox{low, 100, high, 100 + height} : CharacterBox{300, low, 300 + height, high});
        entry = direction.backwards ? exit + 0.01f : exit - 0.01f;
    }
    return boxes;
}

// What a caller would expect: the width of the first box of the same kind (here: place mod 3).
float expectedWidth(const std::vector<CharacterBox>& boxes, LineDirection direction, size_t i)
{
    const CharacterBox& first = boxes[i % 3];
    return direction.alongX ? first.x1 - first.x0 : first.y1 - first.y0;
}

} // namespace

TEST(PDFTextBoxes, UnpackingGivesBackTheVeryFloatsThatWerePacked)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    constexpr float tiny = std::numeric_limits<float>::denorm_min();
    constexpr float huge = std::numeric_limits<float>::max();
    const float otherNaN = std::bit_cast<float>(0xFFC01234u);
    struct Case {
        const char* name;
        LineDirection direction;
        std::vector<CharacterBox> boxes;
    };
    const Case cases[] = {
        {"left to right", {true, false}, laidOutLine({true, false}, 40, 72.015625f, 6.5f, 12.8f)},
        {"right to left", {true, true}, laidOutLine({true, true}, 40, 540.5f, 7.25f, 12.8f)},
        {"top to bottom", {false, false}, laidOutLine({false, false}, 40, 100.25f, 5.5f, 16.3f)},
        {"bottom to top", {false, true}, laidOutLine({false, true}, 40, 700.125f, 5.5f, 16.3f)},
        {"the guessed direction is wrong", {true, false}, laidOutLine({false, true}, 12, 700.125f, 5.5f, 16.3f)},
        {"signed zeros", {true, false}, {{-0.0f, 0.0f, 0.0f, -0.0f}, {0.0f, -0.0f, -0.0f, 0.0f}, {-0.0f, -0.0f, -0.0f, -0.0f}}},
        {"a single box", {true, false}, {{1, 2, 3, 4}}},
        {"an odd number of boxes as tall as the first", {true, false}, laidOutLine({true, false}, 7, 10.5f, 4.25f, 9.75f)},
        {"no size at all", {true, false}, {{10, 10, 10, 10}, {10, 10, 10, 10}, {10.5f, 10, 10.5f, 10}}},
        {"not numbers and endless", {true, false}, {{nan, 1, 2, nan}, {otherNaN, -infinity, infinity, nan}, {infinity, infinity, -infinity, -infinity}, {1, 2, 3, 4}}},
        {"extremes", {false, true}, {{tiny, -tiny, huge, -huge}, {-huge, huge, -tiny, tiny}, {tiny, tiny, tiny, tiny}}},
        {"far jumps", {true, false}, {{0, 0, 1e-30f, 1e30f}, {-5e20f, 3, 5e20f, 4}, {1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool withExpectations : {false, true}) {
            const auto widthOf = [&](size_t i, float) {
                return withExpectations && c.boxes.size() >= 3 ? expectedWidth(c.boxes, c.direction, i) : 0.0f;
            };
            // Behind another line, as the layer packs them.
            std::vector<uint8_t> packed;
            const std::vector<CharacterBox> before = laidOutLine({true, false}, 5, 10, 3, 9);
            packLineBoxes(before.data(), before.size(), {true, false}, [](size_t, float) { return 1.0f; }, packed);
            const size_t start = packed.size();
            packLineBoxes(c.boxes.data(), c.boxes.size(), c.direction, widthOf, packed);

            std::vector<CharacterBox> unpacked(c.boxes.size());
            const uint8_t* end = unpackLineBoxes(packed.data() + start, unpacked.size(), c.direction, widthOf, unpacked.data());
            EXPECT_EQ(bitsOf(unpacked), bitsOf(c.boxes));
            EXPECT_EQ(end, packed.data() + packed.size());
        }
    }
}

TEST(PDFTextBoxes, RegularTextTakesAFewBytesPerBox)
{
    // Boxes that follow one another exactly, as tall as the first and as wide as expected: the line
    // stores its kind, its height and the first box's entry, then four bits per box.
    std::vector<CharacterBox> exact;
    for (int i = 0; i < 50; ++i)
        exact.push_back({72.0f + 6.0f * float(i), 700, 78.0f + 6.0f * float(i), 712});
    std::vector<uint8_t> packed;
    packLineBoxes(exact.data(), exact.size(), {true, false}, [](size_t, float) { return 6.0f; }, packed);
    EXPECT_EQ(packed.size(), 1 + 2 * 4 + 4 + 50 / 2u);

    // Text set on a grid: each box starts a little before the last one ended, by less than the
    // grid, and ends within a few units of the last place of its width.
    const std::vector<CharacterBox> gridded = laidOutLine({true, false}, 60, 72.015625f, 6.5f, 12.8f);
    const auto widthOf = [&](size_t i, float) { return expectedWidth(gridded, {true, false}, i); };
    packed.clear();
    packLineBoxes(gridded.data(), gridded.size(), {true, false}, widthOf, packed);
    EXPECT_LE(packed.size(), 1 + 2 * 4 + 4 + 60 / 2 + 59 * (2 + 1u));

    // The same boxes, one of them a little taller: every box says how tall it is.
    std::vector<CharacterBox> uneven = gridded;
    uneven[30].y1 += 0.5f;
    std::vector<uint8_t> unevenPacked;
    packLineBoxes(uneven.data(), uneven.size(), {true, false}, widthOf, unevenPacked);
    EXPECT_GT(unevenPacked.size(), packed.size() + 60 / 2);
}
