/*
 * Provides the document makers and the layout check that the sheet tests share. photoDocument
 * makes pages of seeded, noisy synthetic photographs stored losslessly. lockedDocument writes a
 * password-encrypted copy of a numbered document to disk and reopens it from there. cutOffControls
 * walks every widget of a laid-out sheet and reports texts, buttons and fields that fall outside
 * the sheet or are smaller than their content needs. The helpers share no state.
 */
#include "Sheets/SheetTestSupport.h"

#include "Engine/PDFExportEngine.h"
#include "Support/TestDocuments.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>

namespace trelk::test {

std::shared_ptr<PDFDocument> photoDocument(int pageCount)
{
    auto document = std::make_shared<PDFDocument>();
    // A fixed seed gives the same pixels on every run, so size results repeat.
    QRandomGenerator random(7);
    for (int index = 0; index < pageCount; ++index) {
        // Smooth colour with grain: JPEG keeps it well, PNG cannot squeeze the grain.
        QImage image(900, 1165, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Noise from 0 to 23, added to red and green only.
                const int grain = int(random.bounded(24));
                // Red follows x/4 and shifts by 40 per page, so pages differ; for example x = 400,
                // y = 0, no grain, page 1 gives red (100 + 40) % 256 = 140.
                line[x] = qRgb((x / 4 + grain + index * 40) % 256, (y / 5 + grain) % 256, (x + y) / 9 % 256);
            }
        }
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Saved as PNG, so the page image stays lossless.
        image.save(&buffer, "PNG");
        document->insertImagePage(index, png, TestDocuments::letterSize);
    }
    return document;
}

std::shared_ptr<PDFDocument> lockedDocument(const QString& path, const QString& password, int pageCount)
{
    // The document is encrypted in memory, written to `path` and then reopened from the file, so
    // the result is what opening that file gives.
    const QByteArray bytes = PDFExportEngine::encryptedPDFData(*TestDocuments::numberedDocument(pageCount), password, {}, true, true);
    writeFile(path, bytes);
    return PDFDocument::openFile(path);
}

QStringList cutOffControls(const QWidget& sheet)
{
    QStringList cut;
    // Every descendant is checked, not only direct children.
    for (QWidget* widget : sheet.findChildren<QWidget*>()) {
        // Widgets hidden within the sheet or with no area cannot be cut off.
        if (!widget->isVisibleTo(&sheet) || widget->size().isEmpty())
            continue;
        auto* label = qobject_cast<QLabel*>(widget);
        auto* button = qobject_cast<QAbstractButton*>(widget);
        auto* field = qobject_cast<QLineEdit*>(widget);
        // Only labels with text, buttons and line edits are judged; every other widget is skipped.
        if ((!label || label->text().isEmpty()) && !button && !field)
            continue;
        // What a scrolling list holds is meant to go out of sight.
        bool scrolled = false;
        // Walks up to the sheet; any scroll area on the way marks the widget as scrolled content.
        for (QWidget* parent = widget->parentWidget(); parent && parent != &sheet; parent = parent->parentWidget()) {
            if (qobject_cast<QAbstractScrollArea*>(parent) && parent != widget)
                scrolled = true;
        }
        if (scrolled)
            continue;
        // The report names labels by their text, buttons by their text plus a marker, and fields
        // by their object name.
        const QString name = label ? label->text() : button ? button->text() + QStringLiteral(" (button)") : widget->objectName();
        const QRect inSheet(widget->mapTo(&sheet, QPoint(0, 0)), widget->size());
        // The widget's rectangle, mapped into sheet coordinates, must lie wholly inside the sheet.
        if (!sheet.rect().contains(inSheet))
            cut << name + QStringLiteral(": outside the sheet");
        const bool wraps = label && label->wordWrap();
        // A wrapping label needs the height its text takes at its current width; any other widget
        // needs its minimum size hint's height.
        const int neededHeight = wraps ? label->heightForWidth(label->width()) : widget->minimumSizeHint().height();
        if (widget->height() < neededHeight)
            cut << name + QStringLiteral(": %1 high, needs %2").arg(widget->height()).arg(neededHeight);
        // Width is checked only for one-line labels and buttons; wrapping labels and fields may be
        // narrower than their text.
        if ((label && !wraps) || button) {
            if (widget->width() < widget->minimumSizeHint().width())
                cut << name + QStringLiteral(": %1 wide, needs %2").arg(widget->width()).arg(widget->minimumSizeHint().width());
        }
        if (field && !field->placeholderText().isEmpty()) {
            const int textWidth = field->fontMetrics().horizontalAdvance(field->placeholderText());
            // The 8 extra pixels allow for the field's own margins around the placeholder.
            if (field->width() < textWidth + 8)
                cut << field->placeholderText() + QStringLiteral(": placeholder cut");
        }
    }
    return cut;
}

} // namespace trelk::test
