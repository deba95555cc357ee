#pragma once

#include <QString>

namespace trelk {

namespace ByteCountFormatter {

// A byte count as file sizes are shown: decimal units (1 KB = 1000 bytes), whole bytes and
// kilobytes, one decimal for megabytes, two from gigabytes up, trailing zeros dropped, and
// "Zero KB" for nothing: "1 byte", "999 bytes", "48 KB", "1.2 MB", "3.25 GB".
QString fileStyle(qint64 bytes);

} // namespace ByteCountFormatter

} // namespace trelk
