#pragma once

#include <QColor>
#include <QString>
#include <QToolButton>

namespace trelk {

// The look of one control of the toolbar or the ribbon: a symbol and/or a text on a rounded
// rectangle with a one-pixel outline. Changing the look restyles the button.
struct BarButtonLook {
    QString iconName;
    double iconSize = 12;
    QColor iconColor;
    QString text;
    double textSize = 12;
    QFont::Weight textWeight = QFont::Medium;
    QColor textColor;
    QColor fill;
    QColor outline;
    double outlineWidth = 1;
    int radius = 6;
    int paddingX = 9;
    double paddingY = 5.5;
    // Fixed size for icon-only buttons; empty: as large as the content.
    QSize fixedSize;

    bool operator==(const BarButtonLook& other) const = default;
};

class BarButton : public QToolButton {
    Q_OBJECT

public:
    explicit BarButton(QWidget* parent = nullptr);

    void setLook(const BarButtonLook& look);
    const BarButtonLook& look() const { return m_look; }

    // A thin separator between groups of a bar.
    static QWidget* divider(int height, QWidget* parent);

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    BarButtonLook m_look;
    bool m_styled = false;
};

} // namespace trelk
