#pragma once

#include "TrelkError.h"

#include <string>

namespace trelk {

// Raised by the PDF layer when the underlying engine reports a failure (damaged file, failed write,
// out of memory), saying why. Thrown only by the PDF/ functions whose comments say so. The engines
// turn it into their own errors, with its words as their cause.
class PDFError : public TrelkError {
public:
    explicit PDFError(const std::string& message) : TrelkError(QString::fromStdString(message)) {}
};

} // namespace trelk
