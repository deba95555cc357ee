#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace trelk {

// The one base of every error the core library throws, so that a caller can catch them all in one
// place. The description is readable English that can be shown to the user as it is.
//   PDFError         (PDF/PDFError.h): the PDF layer; the engine failed on a damaged file, a write, memory.
//   FileAccessError  (Files/FileAccess.h): a file that could not be read or written.
//   PDFEngineError   (Engine/PDFEngineError.h): the document engines (building, page commands, export,
//                    redaction); each kind has the program's own alert text.
//   VisionOCRError   (Engine/VisionOCREngine.h): rasterising pages for recognition, and the recogniser.
//   ImageWriteError  (Engine/PDFExportEngine.h): a page image file that could not be written.
// An error that stands for another one (an engine's own sentence for a failure of the PDF layer or
// of a file) keeps that one's words as its cause, to be shown after the description: in an alert,
// as its informative text.
class TrelkError : public std::exception {
public:
    QString errorDescription() const { return m_description; }
    // Why, in plain words, as a sentence; empty when not known.
    QString cause() const { return m_cause; }
    // The description followed by the cause, for a place that shows one line of text.
    QString descriptionWithCause() const { return m_cause.isEmpty() ? m_description : m_description + QLatin1Char(' ') + m_cause; }
    const char* what() const noexcept override { return m_utf8.constData(); }

    // The words that say why `error` happened, as a sentence, for an error that stands for it: the
    // description of an error of this library (followed by its own cause, if it has one), a plain
    // sentence for a lack of memory, else what the error says.
    static QString causeOf(const std::exception& error);

protected:
    explicit TrelkError(QString description, QString cause = {})
        : m_description(std::move(description)), m_cause(std::move(cause)), m_utf8(m_description.toUtf8())
    {
    }

private:
    QString m_description;
    QString m_cause;
    QByteArray m_utf8;
};

} // namespace trelk
