#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace trelk {

// The three ways of making a vault item, shown one at a time in the vault sheet: a drawing pad, a name
// typed in a script font, an imported image. Each view holds what the user made with it while the sheet
// is open; none of them touches the vault or the session.

// The drawing pad: strokes drawn with the mouse or a pen, smoothed through the midpoints of their points,
// over a dashed baseline. Points are in the pad's coordinates (origin top left, y down).
class SignatureDrawPad : public QWidget {
    Q_OBJECT

public:
    static constexpr double strokeWidth = 2.8;

    explicit SignatureDrawPad(QWidget* parent = nullptr);

    const QList<QList<QPointF>>& strokes() const { return m_strokes; }
    const QList<QPointF>& activeStroke() const { return m_activeStroke; }
    // The pad's size at the latest drag; 440 x 150 before the first.
    QSizeF canvasSize() const { return m_canvasSize; }
    void setInkColor(const QColor& color);
    void clear();

    QSize sizeHint() const override;

signals:
    void strokesChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void addPoint(const QPointF& point);

    QList<QList<QPointF>> m_strokes;
    QList<QPointF> m_activeStroke;
    QSizeF m_canvasSize{440, 150};
    QColor m_inkColor;
    bool m_dragging = false;
};

// The preview of a typed signature: the text (or "Your Signature") in the chosen script font at 46
// pixels on one line, shrunk down to 45 % when it does not fit and then cut short.
class TypedSignaturePreview : public QWidget {
    Q_OBJECT

public:
    static constexpr double fontPixelSize = 46;
    static constexpr double minimumScale = 0.45;

    explicit TypedSignaturePreview(QWidget* parent = nullptr);
    void setText(const QString& text);
    void setFontName(const QString& fontName);
    void setInkColor(const QColor& color);
    // The font the text is drawn in, after shrinking.
    QFont fittedFont() const;
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QString m_fontName;
    QColor m_inkColor;
};

// The typed mode: the name field, its preview and one chip per script font.
class TypedSignatureView : public QWidget {
    Q_OBJECT

public:
    // The sample names that the kind switch exchanges.
    static QString sampleFullName() { return QStringLiteral("Tovik Quillem"); }
    static QString sampleInitials() { return QStringLiteral("TQ"); }
    static const QStringList& cursiveFonts();

    explicit TypedSignatureView(QWidget* parent = nullptr);

    QString typedText() const;
    void setTypedText(const QString& text);
    QString selectedFontName() const { return m_selectedFontName; }
    void selectFont(const QString& fontName);
    void setInkColor(const QColor& color);

    QLineEdit* nameField() const { return m_field; }
    TypedSignaturePreview* preview() const { return m_preview; }
    const QList<QPushButton*>& fontChips() const { return m_chips; }

private:
    void refreshChips();

    QLineEdit* m_field = nullptr;
    TypedSignaturePreview* m_preview = nullptr;
    QList<QPushButton*> m_chips;
    QString m_selectedFontName;
};

// The import mode's preview: the chosen image fitted inside a dashed frame, or an invitation to choose one.
class ImportedImagePreview : public QWidget {
    Q_OBJECT

public:
    explicit ImportedImagePreview(QWidget* parent = nullptr);
    void setImage(const std::optional<QImage>& image);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> m_image;
};

} // namespace trelk
