#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <span>

namespace trelk {

// The model's enumerations are identified by their raw value, which is also the text shown to the user.
// Each one provides rawValue(value) next to its declaration and specialises allCases<Enum>(), which
// lists the cases in the order pickers and chip rows show them.
template <typename Enum>
std::span<const Enum> allCases();

// Exact, case-sensitive match of the whole string; anything else yields no case.
template <typename Enum>
std::optional<Enum> fromRawValue(QStringView raw)
{
    for (Enum value : allCases<Enum>()) {
        if (rawValue(value) == raw)
            return value;
    }
    return std::nullopt;
}

} // namespace trelk
