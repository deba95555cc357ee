#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QCheckBox;
class QFontMetrics;
class QPushButton;

namespace trelk {

// The "Do not show on startup" setting of the quick-start guide, in the application's QSettings.
namespace QuickGuidePreferences {

inline const QString hideOnStartupKey = QStringLiteral("TrelkPDF.hideQuickGuideOnStartup");
// False once the user asked not to see the guide at launch (an absent setting shows it).
bool shouldShowOnLaunch();
void setHideOnStartup(bool hide);

} // namespace QuickGuidePreferences

// The guide's content: a welcome header, six feature cards in two columns, and a footer with the
// "Do not show on startup" check box and "Start Using TrelkPDF", which closes the window.
class QuickGuideContentView : public QWidget {
    Q_OBJECT

public:
    explicit QuickGuideContentView(QWidget* parent = nullptr);

    QCheckBox* doNotShowOnStartupBox() const { return m_doNotShow; }
    QPushButton* startButton() const { return m_start; }
    // Badge and title of each card, in grid order.
    QStringList cardTitles() const;

    struct Feature {
        const char* iconName;
        const char* badge;
        const char* title;
        const char* summary;
    };
    static const std::array<Feature, 6>& features();
    // The footer's tip for a place `width` wide: one line where it fits, else two lines broken at a
    // space as evenly as the words allow. The separators between its parts hold on to the words
    // beside them, so that no line starts or ends with one.
    static QString footerTip(const QFontMetrics& metrics, int width);

signals:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCheckBox* m_doNotShow = nullptr;
    QPushButton* m_start = nullptr;
    QStringList m_cardTitles;
};

// The guide's one window, created on the first show() and reused for the life of the program.
class QuickGuideWindowController {
public:
    static QuickGuideWindowController& shared();

    // Brings the guide window to the front, creating it the first time.
    void show();
    QWidget* window() const { return m_window; }

private:
    QuickGuideWindowController() = default;
    QPointer<QWidget> m_window;
};

} // namespace trelk
