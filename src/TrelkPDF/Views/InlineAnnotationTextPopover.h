#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace trelk {

// The small text editor the page canvas shows over the page to ask for the text of a text box,
// sticky note or callout, or to edit an existing one: a title, a 260 x 96 multi-line editor, and
// Cancel / Apply. Ctrl+Return applies, Return is a line break, Escape and a click anywhere outside
// the popover cancel. Apply and Cancel close it (it deletes itself) before announcing anything.
class InlineAnnotationTextPopover : public QFrame {
    Q_OBJECT

public:
    static constexpr int editorWidth = 260;
    static constexpr int editorHeight = 96;

    InlineAnnotationTextPopover(const QString& title, const QString& initialText, QWidget* parent);
    ~InlineAnnotationTextPopover() override;

    QString title() const { return m_title; }
    QString text() const;
    QPlainTextEdit* editor() const { return m_editor; }
    QPushButton* applyButton() const { return m_applyButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    // Places the popover with its arrow at `anchor` (parent coordinates): above it when it fits,
    // else below, kept inside the parent. Shows it and gives the editor the keyboard focus.
    void presentAt(const QPointF& anchor);

public slots:
    void apply();
    void cancel();

signals:
    // Apply: the popover has closed; the text as typed.
    void saved(const QString& text);
    // Cancel, Escape or a click outside: the popover has closed.
    void cancelled();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void close(bool applied);

    QString m_title;
    QLabel* m_titleLabel = nullptr;
    QPlainTextEdit* m_editor = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_applyButton = nullptr;
    bool m_closed = false;
};

} // namespace trelk
