#pragma once

#include "PDF/PDFDocument.h"

#include <QString>

#include <atomic>
#include <memory>

namespace trelk {

class EngineFamily;
class MuPDFContext;
class PDFSourceFile;

// Opens a file on a worker thread for the thread that made this object (the one that will use the
// document). Made on that thread, run once on any thread, then taken back on the first one.
//
// The worker reads in an engine family of its own: the family of the thread the document goes to
// keeps working on its other documents meanwhile, and an engine family's documents may be worked on
// by one thread at a time (EngineFamily). Taking the document back empties that family's store, so
// that nothing of the document stays where the documents of the thread it goes to are looked up.
class PDFBackgroundOpening {
public:
    explicit PDFBackgroundOpening(QString path);
    ~PDFBackgroundOpening();
    PDFBackgroundOpening(const PDFBackgroundOpening&) = delete;
    PDFBackgroundOpening& operator=(const PDFBackgroundOpening&) = delete;

    const QString& path() const { return m_path; }
    // Reads the file, and repairs it, as PDFDocument::openFile does; on a worker thread.
    void run();
    // How far reading has come, 0 to 1; any thread.
    double progress() const;
    // Ends the reading at its next read of the file (nobody waits for the document any more); any
    // thread. run() then gives no document.
    void cancel();
    // On the thread that made this object, after run(): the document, or null with failure() saying
    // why the file did not open, in plain words, as a sentence. Gives the document once.
    std::shared_ptr<PDFDocument> takeDocument();
    const QString& failure() const { return m_failure; }

private:
    QString m_path;
    std::shared_ptr<MuPDFContext> m_ownerContext;
    std::shared_ptr<EngineFamily> m_family;
    std::shared_ptr<const PDFSourceFile> m_file;
    std::atomic<bool> m_cancelled{false};
    std::shared_ptr<PDFDocument> m_document;
    QString m_failure;
};

} // namespace trelk
