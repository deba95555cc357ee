#pragma once

namespace trelk {

// Assigns a property of `owner` (the workspace or one of its parts): when the value changes, sends
// the property's own signal and then the owner's changed(); an equal value sends nothing.
template <typename Owner, typename T>
void assignProperty(Owner& owner, T& field, const T& value, void (Owner::*signal)())
{
    if (field == value)
        return;
    field = value;
    emit(owner.*signal)();
    emit owner.changed();
}

} // namespace trelk
