#pragma once

#include "Models/StampPreset.h"

#include <QString>

#include <optional>

namespace trelk {

// The stamp settings of one session. The session starts it as {approved, "REVIEWED", true}.
struct StampConfiguration {
    StampPreset preset = StampPreset::approved;
    // Title of the custom stamp as typed; kept when another preset is chosen.
    QString customText;
    bool includeDate = false;

    // The title drawn on a placed stamp.
    QString displayTitle() const;
    // The date line under the title, or none when the date is not included. Reads the clock.
    std::optional<QString> dateLine() const;

    bool operator==(const StampConfiguration& other) const = default;

    // Title of a custom stamp whose text is blank.
    static QString emptyCustomTitle();
};

} // namespace trelk
