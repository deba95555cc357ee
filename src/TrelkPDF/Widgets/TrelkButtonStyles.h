#pragma once

#include <QString>

class QAbstractButton;

namespace trelk {

// The looks of the program's text buttons. A style is chosen by the caller, never by the button's role:
//     TrelkPrimaryButtonStyle().apply(saveButton);
//     TrelkSecondaryButtonStyle(isChosen).apply(modeButton);  // apply again when isChosen changes
// Each style replaces the button's style sheet (and graphics effect); pressing changes colours only.

// Gold fill, white semibold label, soft gold shadow: the main action of a sheet or bar.
struct TrelkPrimaryButtonStyle {
    QString styleSheet() const;
    void apply(QAbstractButton* button) const;
};

// White fill with a hairline border; gold wash, gold border and gold label while active (the chosen
// option). An active button does not change when pressed.
struct TrelkSecondaryButtonStyle {
    explicit TrelkSecondaryButtonStyle(bool isActive) : isActive(isActive) {}

    bool isActive;

    QString styleSheet() const;
    void apply(QAbstractButton* button) const;
};

// Crimson fill, white semibold label: actions that destroy or redact.
struct TrelkDestructiveButtonStyle {
    QString styleSheet() const;
    void apply(QAbstractButton* button) const;
};

} // namespace trelk
