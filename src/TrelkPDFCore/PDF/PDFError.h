#pragma once

#include "TrelkError.h"

#include <string>

namespace trelk {

// Raised by the PDF layer when the underlying engine reports a failure (damaged file, failed write,
// out of memory). Thrown only by the PDF/ functions whose comments say so; functions that answer
// with a bool, an empty value or null (PDFDocument::open, fromData, write, dataRepresentation())
// never throw it. The engines turn it into their own errors.
class PDFError : public TrelkError {
public:
    explicit PDFError(const std::string& message) : TrelkError(QString::fromStdString(message)) {}
};

} // namespace trelk
