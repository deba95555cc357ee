/*
 * Checks that each kind of core error can be caught as TrelkError, with errorDescription() and
 * what() giving the same text. It also checks that PDFEngineError::exportFailed, given any
 * std::exception, keeps that error's words as its cause in sentence form, after its own fixed
 * description.
 */
#include "Engine/PDFEngineError.h"
#include "Engine/PDFExportEngine.h"
#include "Engine/VisionOCREngine.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "TrelkError.h"

#include <gtest/gtest.h>

#include <functional>

using namespace trelk;

TEST(TrelkError, EveryErrorOfTheCoreIsCaughtThroughTheOneBase)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString description;
    };
    // The PDFError comes from a real call, inserting a zero-size blank page; ImageWriteError keeps
    // only the path's file name, in curly quotes, before its reason.
    const Case cases[] = {
        {"PDFError", [] { PDFDocument().insertBlankPage(0, QSizeF(0, 0)); }, QStringLiteral("A page needs a positive width and height.")},
        {"PDFEngineError", [] { throw PDFEngineError::emptySelection(); }, QStringLiteral("Please select at least one page.")},
        {"VisionOCRError", [] { throw VisionOCRError::noPages(); }, QStringLiteral("The document contains no pages to recognize.")},
        {"ImageWriteError", [] { throw ImageWriteError(QStringLiteral("/nowhere/page.png"), QStringLiteral("No such folder")); },
         QStringLiteral("Could not write \u201Cpage.png\u201D: No such folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            // Reached only when the case threw nothing.
            ADD_FAILURE() << "expected an error";
        } catch (const TrelkError& error) {
            EXPECT_EQ(error.errorDescription(), c.description);
            // what() must hold the same text as UTF-8, so the curly quotes survive the round trip.
            EXPECT_EQ(QString::fromUtf8(error.what()), c.description);
        }
    }
}

// The words an error that stands for another one keeps as its cause read as a sentence, whoever
// wrote them.
TEST(TrelkError, TheCauseOfAnErrorIsASentence)
{
    struct Case {
        const char* name;
        std::function<void()> fail;
        QString cause;
    };
    // Worked cases: a sentence stays as it is; the engine's lowercase text without a stop gains a
    // capital and a full stop; an error with its own cause gives its description followed by that
    // cause; std::bad_alloc gives a fixed sentence.
    const Case cases[] = {
        {"the program's own sentence", [] { PDFDocument().insertBlankPage(0, QSizeF(0, 0)); },
         QStringLiteral("A page needs a positive width and height.")},
        {"the engine's words", [] { throw PDFError("cannot find object in xref (12 0 R)"); },
         QStringLiteral("Cannot find object in xref (12 0 R).")},
        {"an error that has a cause of its own", [] { throw VisionOCRError::pageRenderFailed(QStringLiteral("The page has no area.")); },
         QStringLiteral("Failed to rasterize PDF page for Tesseract OCR. The page has no area.")},
        {"no memory", [] { throw std::bad_alloc(); }, QStringLiteral("There was not enough memory.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fail();
            ADD_FAILURE() << "expected an error";
        } catch (const std::exception& error) {
            // Any caught std::exception can become the cause; descriptionWithCause joins the
            // description and the cause with one space.
            const PDFEngineError standing = PDFEngineError::exportFailed(error);
            EXPECT_EQ(standing.errorDescription(), QStringLiteral("Failed to generate PDF output data."));
            EXPECT_EQ(standing.cause(), c.cause);
            EXPECT_EQ(standing.descriptionWithCause(), QStringLiteral("Failed to generate PDF output data. ") + c.cause);
        }
    }
}
