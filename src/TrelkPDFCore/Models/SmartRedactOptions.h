#pragma once

namespace trelk {

// The switches of the smart-redaction scan. `allPages` is read by the caller that picks the pages to
// scan, not by the detection itself.
struct SmartRedactOptions {
    bool redactEmails = false;
    bool redactPhones = false;
    bool redactSSNs = false;
    bool redactDollarAmounts = false;
    bool allPages = false;

    bool operator==(const SmartRedactOptions& other) const = default;
};

} // namespace trelk
