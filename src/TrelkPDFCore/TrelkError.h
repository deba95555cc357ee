#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace trelk {

// The one base of every error the core library throws, so that a caller can catch them all in one
// place. The description is readable English that can be shown to the user as it is.
//   PDFError         (PDF/PDFError.h): the PDF layer; the engine failed on a damaged file, a write, memory.
//   PDFEngineError   (Engine/PDFEngineError.h): the document engines (building, page commands, export,
//                    redaction); each kind has the program's own alert text.
//   VisionOCRError   (Engine/VisionOCREngine.h): rasterising pages for recognition, and the recogniser.
//   ImageWriteError  (Engine/PDFExportEngine.h): a page image file that could not be written.
class TrelkError : public std::exception {
public:
    QString errorDescription() const { return m_description; }
    const char* what() const noexcept override { return m_utf8.constData(); }

protected:
    explicit TrelkError(QString description) : m_description(std::move(description)), m_utf8(m_description.toUtf8()) {}

private:
    QString m_description;
    QByteArray m_utf8;
};

} // namespace trelk
