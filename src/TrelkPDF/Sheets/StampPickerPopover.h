#pragma once

#include "Document/TrelkDocumentSession.h"

#include <QFrame>
#include <QPointer>

#include <functional>
#include <map>

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace trelk {

// The picker the ribbon's Stamp button opens: the five business stamps as chips and a custom
// text stamp with an optional date line. Choosing one arms the stamp tool of the session, puts a
// hint on the status line and runs `onSelectStamp` (which closes the picker); the text field and
// the check box write the session's stamp settings at once. A popup window: a click outside
// closes it.
class StampPickerPopover : public QFrame {
    Q_OBJECT

public:
    StampPickerPopover(TrelkDocumentSession* session, std::function<void()> onSelectStamp, QWidget* parent = nullptr);

    // Shows the picker under the button, its left edge at the button's, moved as far as it takes to
    // stay inside the window and on the screen.
    void showBelow(QWidget* anchor);

    QPushButton* presetChip(StampPreset preset) const;
    bool chipLooksSelected(StampPreset preset) const;
    QLineEdit* customTextField() const { return m_customText; }
    QCheckBox* includeDateBox() const { return m_includeDate; }
    QPushButton* useCustomButton() const { return m_useCustom; }

    // The check box's label: today's date line of a sample configuration.
    static QString includeDateLabel();

signals:
    void closed();

public slots:
    void refresh();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void selectPreset(StampPreset preset);
    void useCustomStamp();

    QPointer<TrelkDocumentSession> m_session;
    std::function<void()> m_onSelectStamp;
    std::map<StampPreset, QPushButton*> m_chips;
    QLineEdit* m_customText = nullptr;
    QCheckBox* m_includeDate = nullptr;
    QPushButton* m_useCustom = nullptr;
};

} // namespace trelk
