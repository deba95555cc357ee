// Failed engine operations must leave the engine's error stack as they found it: it has 256 slots
// per thread, and once they are used up every engine call on that thread fails.

#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// One page whose /Annots lists things that are not annotations: copying the page fails half-way.
QByteArray pageWithNonDictionaryAnnotations()
{
    return assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 /Junk (text)] >>",
    });
}

} // namespace

TEST(PDFEngineErrorStack, StaysBalancedAfterManyFailedOperations)
{
    auto target = PDFDocument::fromData(makeTextPDF({{"Kept page"}}));
    ASSERT_TRUE(target);
    int failures = 0;
    for (int i = 0; i < 300; ++i) {
        auto source = PDFDocument::fromData(pageWithNonDictionaryAnnotations());
        ASSERT_TRUE(source);
        PDFPage page = source->pageAtIndex(0);
        try {
            target->insertPage(page, target->pageCount());
        } catch (const PDFError&) {
            ++failures;
        }
    }
    EXPECT_EQ(failures, 300);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("after.pdf"));
    ASSERT_TRUE(target->write(path));
    int check = -1;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--check"), path}, &check);
    EXPECT_EQ(check, 0);
    EXPECT_EQ(runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).simplified(), QStringLiteral("Kept page"));
}
