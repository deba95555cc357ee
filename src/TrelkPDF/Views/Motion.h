#pragma once

#include <QByteArray>
#include <QVariant>

#include <functional>

class QObject;

namespace trelk {

// The window's short transitions (a bar sliding in, a message fading, a folding outline). They
// only show a change that has already been made: a command never waits for one. Tests turn them
// off, so that every change is at its end state at once.
namespace Motion {

// The design's transition length.
inline constexpr int standardMilliseconds = 150;

bool isEnabled();
void setEnabled(bool enabled);

// Runs `property` of `target` from `from` to `to` over `milliseconds` (ease in and out), then
// calls `finished`; a later call for the same target and property replaces a running one. With
// transitions off, sets `to` and calls `finished` at once.
void animate(QObject* target, const QByteArray& property, const QVariant& from, const QVariant& to,
             std::function<void()> finished = {}, int milliseconds = standardMilliseconds);

} // namespace Motion

} // namespace trelk
