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
            ADD_FAILURE() << "expected an error";
        } catch (const TrelkError& error) {
            EXPECT_EQ(error.errorDescription(), c.description);
            EXPECT_EQ(QString::fromUtf8(error.what()), c.description);
        }
    }
}
