#pragma once

#include <QByteArray>
#include <ostream>
#include <string>
#include <vector>

namespace trelk::test {

// A valid but unusual PDF, made in code.
struct OddPDF {
    std::string name; // a test-name-safe identifier
    QByteArray bytes;
};

inline void PrintTo(const OddPDF& file, std::ostream* out) { *out << file.name; }

// Files that well-behaved writers rarely make but that are legal or common in the wild: page boxes
// off the origin, inverted, tiny or huge, /UserUnit, crop boxes outside the media box, every kind of
// /Rotate, inherited page attributes, no pages, mixed page sizes, thousands of pages, outlines with
// cycles or great depth, dangling and unknown destinations, odd link targets, annotations with
// absurd rectangles or in the thousands, form fields without appearances, right-to-left and
// combining text, and huge or unterminated content streams.
std::vector<OddPDF> oddPDFCorpus();

} // namespace trelk::test
