#pragma once

#include "PDF/PDFDocument.h"

#include <functional>

namespace trelk::fuzz {

// Runs one step; a PDFError is the clean failure the layer promises for bad input, anything
// else escapes and is reported by the fuzzer.
void step(const std::function<void()>& body);

// What the program does with a document it has just opened: metadata, outline, the first pages
// rendered with their text, annotations and selections, a search, then saving and reopening.
void exerciseDocument(PDFDocument& document);

} // namespace trelk::fuzz
