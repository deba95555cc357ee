/*
 * Implements the quick guide's startup preference, its content view and the window that holds it.
 * The content view lays out a header, a two-column grid of cards built from the static features
 * table, and a footer. The footer's check box writes the startup preference at once, and its
 * button emits closeRequested. The window wraps one content view and closes on that signal or on
 * Return, Enter or Escape. The shared controller creates the window on the first show and reuses
 * it afterwards, because closing only hides it; the window is deleted when the application quits.
 */
#include "Sheets/QuickGuideWindow.h"

#include "Widgets/TrelkButtonStyles.h"
#include "Theme/TrelkTheme.h"
#include "Widgets/TrelkWidgets.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QVBoxLayout>

#include <array>
#include <limits>

namespace trelk {

using namespace TrelkWidgets;

namespace QuickGuidePreferences {

bool shouldShowOnLaunch()
{
    // A missing key reads as false, so the guide shows on launch until the user opts out.
    return !QSettings().value(hideOnStartupKey, false).toBool();
}

void setHideOnStartup(bool hide)
{
    QSettings settings;
    settings.setValue(hideOnStartupKey, hide);
    // sync writes the setting out now rather than at some later point.
    settings.sync();
}

} // namespace QuickGuidePreferences

namespace {

QString colorStyle(const QColor& color)
{
    return QStringLiteral("color: %1;").arg(css(color));
}

QString keys(const char* sequence)
{
    // A portable sequence such as "Ctrl+F" is turned into the platform's own notation for display.
    return QKeySequence(QString::fromLatin1(sequence)).toString(QKeySequence::NativeText);
}

// The gold application tile of the header.
class AppTile : public QWidget {
public:
    explicit AppTile(QWidget* parent) : QWidget(parent) { setFixedSize(48, 48); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The gradient runs diagonally from the top-left corner, a lighter gold, to the burnished
        // gold at the bottom-right.
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, QColor::fromRgbF(0.8f, 0.6f, 0.22f));
        gradient.setColorAt(1, TrelkTheme::burnishedGold());
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        painter.fillPath(path, gradient);
        // Rendered at the widget's device pixel ratio so the icon stays sharp on high-density
        // screens.
        const QPixmap symbol = tintedPixmap(QStringLiteral("application-pdf"), Qt::white, 24, devicePixelRatioF());
        // Centred: (48 − 24) / 2 puts the 24-pixel symbol at 12, 12.
        painter.drawPixmap(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0), symbol);
    }
};

QWidget* featureCard(const QuickGuideContentView::Feature& feature, QWidget* parent)
{
    auto* card = new QWidget(parent);
    card->setObjectName(QStringLiteral("guideCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#guideCard { background-color: %1; border: 1px solid %2; border-radius: 10px; }")
                            .arg(css(TrelkTheme::paperWhite()), css(TrelkTheme::hairlineBorder())));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(14, 14, 14, 14);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(10);
    auto* tile = new QLabel(card);
    tile->setFixedSize(34, 34);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background-color: %1; border-radius: 8px;").arg(css(TrelkTheme::softGoldWash())));
    // Icon names are read as Latin-1. The badge, title and summary are read as UTF-8 because the
    // table's texts carry characters such as "°" and "—".
    tile->setPixmap(tintedPixmap(QString::fromLatin1(feature.iconName), TrelkTheme::burnishedGold(), 16, card->devicePixelRatioF()));
    top->addWidget(tile);
    auto* headings = new QVBoxLayout;
    headings->setSpacing(1);
    auto* badge = plainLabel(QString::fromUtf8(feature.badge), card);
    QFont badgeFont = uiFont(9, QFont::Black);
    badgeFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    badge->setFont(badgeFont);
    badge->setStyleSheet(colorStyle(TrelkTheme::brushedGold()));
    headings->addWidget(badge);
    auto* title = plainLabel(QString::fromUtf8(feature.title), card);
    title->setFont(uiFont(13.5, QFont::Bold));
    title->setStyleSheet(colorStyle(TrelkTheme::charcoalInk()));
    // Wider fonts than the design's would otherwise push the second column out of the window.
    title->setWordWrap(true);
    headings->addWidget(title, 1);
    top->addLayout(headings, 1);
    column->addLayout(top);
    auto* summary = plainLabel(QString::fromUtf8(feature.summary), card);
    summary->setFont(uiFont(12));
    summary->setStyleSheet(colorStyle(TrelkTheme::warmMutedInk()) + QStringLiteral(" line-height: 120%;"));
    summary->setWordWrap(true);
    summary->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(summary);
    // The stretch keeps a short card's text at the top when its grid row is taller.
    column->addStretch(1);
    return card;
}

} // namespace

const std::array<QuickGuideContentView::Feature, 6>& QuickGuideContentView::features()
{
    // The function-local static is built on the first call, and its order is the order of the
    // cards.
    static const std::array<Feature, 6> table{{
        {"document-multiple", "ORGANIZE", "Tabbed Viewer & Page Organizer",
         "Open multiple PDFs side-by-side in tabs, browse Thumbnails or Outline, drag-reorder pages, rotate 90°, "
         "duplicate, merge, split, or turn PNG/JPG/HEIC images into a PDF."},
        {"document-edit", "MARKUP", "Forms, Markup & Drawing Tools",
         "Fill interactive PDF AcroForms natively and mark up pages with multi-color highlights, underlines, "
         "strikethroughs, text boxes, callouts, sticky notes, shapes, and freehand ink with full Undo/Redo."},
        {"approved", "SIGN", "Business Stamps & Signature Vault",
         "Apply crisp APPROVED, CONFIDENTIAL, DRAFT, SIGNED, VOID, or custom auto-dated stamps, and save drawn, typed, "
         "or transparent PNG signatures locally to click-place and resize anywhere."},
        {"view-hidden", "PRIVACY", "True Permanent Redaction & Auto-Redact",
         "Draw redaction boxes—or run 1-Click Smart Auto-Redact to auto-detect emails, phone numbers, SSNs, and dollar "
         "amounts—then burn solid black pixels to permanently destroy underlying text."},
        {"document-scan", "VISION AI", "Tesseract OCR Extraction",
         "Run on-device Tesseract OCR on the current page or an entire scanned PDF to copy clean selectable text to "
         "your clipboard or export a .txt transcript."},
        {"document-encrypt", "EXPORT", "Flatten, Encrypt, Compress & Export",
         "Save flattened copies with burned-in edits, protect PDFs with AES-256 user and owner passwords, shrink file "
         "sizes for email, strip private metadata, and export HiDPI PNG or JPG pages."},
    }};
    return table;
}

QuickGuideContentView::QuickGuideContentView(QWidget* parent)
    : QWidget(parent)
{
    // The fixed size also sets width() to 780, which the footer's tip-width calculation below
    // relies on.
    setFixedSize(780, 550);
    setBackground(this, TrelkTheme::alabasterCanvas());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    setBackground(header, TrelkTheme::ivorySurface());
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 20, 20, 20);
    headerRow->setSpacing(14);
    headerRow->addWidget(new AppTile(header));
    auto* welcome = new QVBoxLayout;
    welcome->setSpacing(2);
    auto* title = plainLabel(tr("Welcome to TrelkPDF"), header);
    title->setFont(uiFont(20, QFont::Bold));
    title->setStyleSheet(colorStyle(TrelkTheme::charcoalInk()));
    welcome->addWidget(title);
    auto* subtitle =
        plainLabel(tr("Your standalone native desktop PDF workspace by Quorvane — zero subscriptions, 100% local."), header);
    subtitle->setFont(uiFont(12.5));
    subtitle->setStyleSheet(colorStyle(TrelkTheme::warmMutedInk()));
    welcome->addWidget(subtitle);
    headerRow->addLayout(welcome);
    headerRow->addStretch(1);
    column->addWidget(header);
    column->addWidget(dividerLine(TrelkTheme::hairlineBorder(), Qt::Horizontal, this));

    // Only vertical scrolling is allowed, and widgetResizable makes the cards take the viewport's
    // width.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setBackground(scroll->viewport(), TrelkTheme::alabasterCanvas());
    auto* cards = new QWidget(scroll);
    setBackground(cards, TrelkTheme::alabasterCanvas());
    auto* grid = new QGridLayout(cards);
    grid->setContentsMargins(20, 20, 20, 20);
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    int index = 0;
    for (const Feature& feature : features()) {
        // Cards fill rows two at a time: index 4 goes to row 2, column 0, and index 5 to row 2,
        // column 1, so the six cards make three rows.
        grid->addWidget(featureCard(feature, cards), index / 2, index % 2);
        // Titles are recorded in card order for cardTitles().
        m_cardTitles.append(QString::fromUtf8(feature.title));
        ++index;
    }
    // Equal stretch gives both columns the same width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    scroll->setWidget(cards);
    column->addWidget(scroll, 1);
    column->addWidget(dividerLine(TrelkTheme::hairlineBorder(), Qt::Horizontal, this));

    auto* footer = new QWidget(this);
    setBackground(footer, TrelkTheme::ivorySurface());
    auto* footerRow = new QHBoxLayout(footer);
    footerRow->setContentsMargins(20, 14, 20, 14);
    m_doNotShow = new QCheckBox(tr("Do not show on startup"), footer);
    m_doNotShow->setFont(uiFont(12.5, QFont::Medium));
    m_doNotShow->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(css(TrelkTheme::charcoalInk())));
    // The box shows the opposite of shouldShowOnLaunch; each toggle below writes the preference
    // straight away.
    m_doNotShow->setChecked(!QuickGuidePreferences::shouldShowOnLaunch());
    connect(m_doNotShow, &QCheckBox::toggled, this, [](bool checked) { QuickGuidePreferences::setHideOnStartup(checked); });
    footerRow->addWidget(m_doNotShow);
    auto* tip = plainLabel(QString(), footer);
    tip->setObjectName(QStringLiteral("footerTip"));
    tip->setFont(uiFont(11.5));
    tip->setStyleSheet(colorStyle(TrelkTheme::subtleInk()));
    tip->setWordWrap(true);
    tip->setAlignment(Qt::AlignCenter);
    // The tip takes all the room between the check box and the button, centred, so it wraps as
    // little as it can.
    footerRow->addWidget(tip, 1);
    m_start = new QPushButton(tr("Start Using TrelkPDF"), footer);
    TrelkPrimaryButtonStyle().apply(m_start);
    // Example: 780 less the 20 + 20 margins, the check box's and the button's size hints, and two
    // spacings gives the width the tip has to fit into.
    const int tipRoom = width() - footerRow->contentsMargins().left() - footerRow->contentsMargins().right()
                        - m_doNotShow->sizeHint().width() - m_start->sizeHint().width() - 2 * footerRow->spacing();
    // The tip is laid out once, here, with the label's own font metrics, and is not recomputed on
    // later resizes.
    setPlainText(tip, footerTip(tip->fontMetrics(), tipRoom));
    // As the default button, Start is pressed by Return whenever the focused widget does not take
    // the key.
    m_start->setDefault(true);
    m_start->setAutoDefault(true);
    connect(m_start, &QPushButton::clicked, this, &QuickGuideContentView::closeRequested);
    footerRow->addWidget(m_start);
    column->addWidget(footer);
}

QString QuickGuideContentView::footerTip(const QFontMetrics& metrics, int width)
{
    const QStringList parts{tr("Tip: Press %1 to search").arg(keys("Ctrl+F")), tr("%1 to undo").arg(keys("Ctrl+Z")),
                            tr("Click ? Guide anytime")};
    // The separator's spaces are non-breaking, so the split search below, which looks only for
    // ordinary spaces, never breaks a line beside a dot.
    const QString separator = QStringLiteral("\u00A0\u00B7\u00A0");
    const QString oneLine = parts.join(separator);
    // The tip stays on one line whenever it fits the given width.
    if (metrics.horizontalAdvance(oneLine) <= width)
        return oneLine;
    // Two lines of about the same width, so that no word is left alone on one.
    QString best;
    int bestWidth = std::numeric_limits<int>::max();
    // Each ordinary space is tried as the line break, and the split whose wider line is narrowest
    // wins.
    for (qsizetype space = oneLine.indexOf(QLatin1Char(' ')); space >= 0; space = oneLine.indexOf(QLatin1Char(' '), space + 1)) {
        const QString first = oneLine.left(space);
        const QString second = oneLine.mid(space + 1);
        const int widest = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
        // The strict comparison keeps the earliest split when two splits tie.
        if (widest < bestWidth) {
            bestWidth = widest;
            best = first + QLatin1Char('\n') + second;
        }
    }
    return best;
}

QStringList QuickGuideContentView::cardTitles() const
{
    return m_cardTitles;
}

void QuickGuideContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A reopened guide shows the setting as it is now.
    const QSignalBlocker blocker(m_doNotShow);
    m_doNotShow->setChecked(!QuickGuidePreferences::shouldShowOnLaunch());
    // Focus on Start lets Return close the guide straight away.
    m_start->setFocus();
}

namespace {

// The guide window: fixed size; Return starts, like the button, and Escape closes it.
class QuickGuideWindow : public QWidget {
public:
    // The window has a title bar and a close button only, and the MSWindowsFixedSizeDialogHint
    // flag marks it as fixed-size on Windows.
    QuickGuideWindow() : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
    {
        setWindowTitle(QObject::tr("TrelkPDF Quick-Start & Features Guide"));
        // With deletion on close off, close only hides the window, and the controller shows the
        // same window again later.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setBackground(this, TrelkTheme::nsAlabasterCanvas());
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        m_content = new QuickGuideContentView(this);
        layout->addWidget(m_content);
        setFixedSize(780, 550);
        // The Start button's closeRequested closes the window the same way Return and Escape do.
        QObject::connect(m_content, &QuickGuideContentView::closeRequested, this, &QWidget::close);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Return, Enter and Escape all close the window; any other key goes to the normal
        // handling.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Escape) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QuickGuideContentView* m_content = nullptr;
};

} // namespace

QuickGuideWindowController& QuickGuideWindowController::shared()
{
    // The controller is a function-local static, created on the first call and shared afterwards.
    static QuickGuideWindowController controller;
    return controller;
}

void QuickGuideWindowController::show()
{
    // The window is created only when none exists yet.
    if (!m_window) {
        auto* window = new QuickGuideWindow;
        // Lives as long as the application; closing only hides it.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, &QObject::deleteLater);
        // Example: with an available area of 1920 × 1040 at the origin, the centre is (959, 519)
        // and the window's rect centre is (389, 274), so the window moves to (570, 245). Without a
        // primary screen it keeps its default position.
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            window->move(screen->availableGeometry().center() - window->rect().center());
        m_window = window;
    }
    // Raising and activating bring back a window that is already open but hidden behind others.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

} // namespace trelk
