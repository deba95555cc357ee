#pragma once

#include <QByteArray>
#include <ostream>
#include <string>
#include <vector>

namespace trelk::test {

// How a damaged file is expected to come out of PDFDocument::fromData.
enum class DamagedOutcome {
    mayOpen,        // opening or a null document are both acceptable
    opens,          // the engine can recover it: it must open
    opensLocked,    // encrypted with a password nobody gave
    fails,          // nothing usable: fromData returns null
};

struct DamagedPDF {
    std::string name; // a test-name-safe identifier
    QByteArray bytes;
    DamagedOutcome outcome = DamagedOutcome::mayOpen;
};

inline void PrintTo(const DamagedPDF& file, std::ostream* out) { *out << file.name; }

// Damaged PDFs made in code: truncated files, broken cross-reference tables, missing objects,
// garbage streams, encryption with an unknown password, no pages, absurd page boxes, broken page
// trees and outlines, and a few files that are not PDFs at all.
std::vector<DamagedPDF> damagedPDFCorpus();

// A file of `pageCount` pages ("Looped page <n>") whose newest cross-reference sections name each
// other as their predecessor, so that the table that lists the pages is never reached. qpdf and
// Poppler read every page by reconstructing the table.
QByteArray crossReferenceLoopPDF(int pageCount);

} // namespace trelk::test
