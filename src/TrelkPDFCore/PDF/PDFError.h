#pragma once

#include <stdexcept>
#include <string>

namespace trelk {

// Raised by the PDF layer when the underlying engine reports a failure
// (damaged file, failed write, out of memory). The message is readable English.
class PDFError : public std::runtime_error {
public:
    explicit PDFError(const std::string& message) : std::runtime_error(message) {}
};

} // namespace trelk
