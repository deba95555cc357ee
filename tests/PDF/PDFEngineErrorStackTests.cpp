// Failed engine operations must leave the engine's error stack as they found it: it has 256 slots
// per thread, and once they are used up every engine call on that thread fails.

#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

TEST(PDFEngineErrorStack, StaysBalancedAfterManyFailedOperations)
{
    // Each operation fails inside the engine, in guards nested in the layer's own.
    struct Case {
        const char* name;
        std::function<void(PDFDocument&)> fail;
    };
    const std::vector<Case> cases = {
        {"open bytes that are no PDF", [](PDFDocument&) {
             if (!PDFDocument::fromData(QByteArray("%PDF-1.7\nno objects at all\n%%EOF\n")))
                 throw PDFError("not opened");
         }},
        {"insert an image page from bytes that are no image",
         [](PDFDocument& target) { target.insertImagePage(0, QByteArray("no image"), QSizeF(100, 100)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto target = PDFDocument::fromData(makeTextPDF({{"Kept page"}}));
        ASSERT_TRUE(target);
        int failures = 0;
        for (int i = 0; i < 300; ++i) {
            try {
                c.fail(*target);
            } catch (const PDFError&) {
                ++failures;
            }
        }
        EXPECT_EQ(failures, 300);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("after.pdf"));
        ASSERT_NO_THROW(target->write(path));
        int check = -1;
        runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &check);
        EXPECT_EQ(check, 0);
        EXPECT_EQ(runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).simplified(), QStringLiteral("Kept page"));
    }
}
