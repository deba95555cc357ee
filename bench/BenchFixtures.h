#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace trelk::bench {

// Documents of realistic size, generated on first use and cached as files under the build folder
// (or $TRELK_BENCH_FIXTURES). compare.py renders the same files with other tools.
enum class Fixture {
    text500,        // 500 pages of body text (QPdfWriter), letter size
    scanned50,      // 50 pages, each one 150-dpi greyscale JPEG of a text page (scanned look)
    annotated20,    // 20 text pages with 10 annotations each
    // Large documents for whole-process memory figures (bench/memory_compare.py), not used by the
    // benchmarks of this program:
    colourScan100,  // 100 pages, each one 300-dpi colour JPEG of a text page with a photo: about 200 MB
    text1000,       // the 500-page text fixture twice over
};

// The file of a fixture, generated if missing. Aborts with a message when it cannot be written.
QString fixturePath(Fixture fixture);
int fixturePageCount(Fixture fixture);
const char* fixtureName(Fixture fixture);
// The fixture of that name (fixtureName), if any.
std::optional<Fixture> fixtureNamed(const QString& name);

// The 500-page text fixture twice over, as the bytes of a file: a document of 1000 pages.
QByteArray thousandPageData();

// The word benchmarks search for: it appears a few times on every page of the text fixtures.
inline constexpr const char* searchWord = "harbour";

} // namespace trelk::bench
