#pragma once

#include "TrelkError.h"

#include <QFileInfo>
#include <QString>

namespace trelk {

// The error of the document engines: thrown by PDFDocumentBuilders, PDFDocumentEngine,
// PDFExportEngine (besides ImageWriteError), PDFRedactionBurnIn and PDFRedactionScanner where their
// comments say so. Its description is the text the user sees in an alert; its cause says why in
// plain words, as a sentence to show after it (an alert's informative text): the words of the
// PDFError or FileAccessError that made it (TrelkError::causeOf), or the engine's own.
class PDFEngineError : public TrelkError {
public:
    enum class Kind {
        failedToLoadImage,
        failedToCreatePDFContext,
        invalidPageIndex,
        noImagesProvided,
        emptySelection,
        exportFailed,
    };

    // Only the file name of the image is kept: the rest of the path is never shown.
    static PDFEngineError failedToLoadImage(const QString& imagePath, QString cause = {})
    {
        return PDFEngineError(Kind::failedToLoadImage, QFileInfo(imagePath).fileName(), std::move(cause));
    }
    static PDFEngineError failedToCreatePDFContext(QString cause = {})
    {
        return PDFEngineError(Kind::failedToCreatePDFContext, {}, std::move(cause));
    }
    static PDFEngineError invalidPageIndex() { return PDFEngineError(Kind::invalidPageIndex); }
    static PDFEngineError noImagesProvided(QString cause = {}) { return PDFEngineError(Kind::noImagesProvided, {}, std::move(cause)); }
    static PDFEngineError emptySelection() { return PDFEngineError(Kind::emptySelection); }
    static PDFEngineError exportFailed(QString cause = {}) { return PDFEngineError(Kind::exportFailed, {}, std::move(cause)); }
    // exportFailed with the words of the error that made it.
    static PDFEngineError exportFailed(const std::exception& cause) { return exportFailed(causeOf(cause)); }

    Kind kind() const { return m_kind; }
    // The image's file name for failedToLoadImage; empty otherwise.
    QString imageFileName() const { return m_imageFileName; }

private:
    static QString describe(Kind kind, const QString& imageFileName)
    {
        switch (kind) {
        case Kind::failedToLoadImage:
            return QStringLiteral("Could not load image at %1.").arg(imageFileName);
        case Kind::failedToCreatePDFContext:
            return QStringLiteral("Unable to initialize PDF graphics context.");
        case Kind::invalidPageIndex:
            return QStringLiteral("The requested page index is out of range.");
        case Kind::noImagesProvided:
            return QStringLiteral("No valid images were provided for PDF conversion.");
        case Kind::emptySelection:
            return QStringLiteral("Please select at least one page.");
        case Kind::exportFailed:
            return QStringLiteral("Failed to generate PDF output data.");
        }
        return {};
    }

    explicit PDFEngineError(Kind kind, QString imageFileName = {}, QString cause = {})
        : TrelkError(describe(kind, imageFileName), std::move(cause)), m_kind(kind), m_imageFileName(std::move(imageFileName))
    {
    }

    Kind m_kind;
    QString m_imageFileName;
};

} // namespace trelk
