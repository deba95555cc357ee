// A file written anew stays about as small as a file of the same objects packed into object
// streams, as other writers store them: the engine alone writes every small object on its own.

#include "PDF/PDFDocument.h"
#include "Support/OutputSearch.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// Thirty text pages with five annotations each and an outline of forty entries a page, packed into
// object streams by qpdf: a file of many small objects, as TeX and office programs write them.
QString fileOfManySmallObjects(const QTemporaryDir& folder)
{
    std::vector<QStringList> pages;
    for (int number = 1; number <= 30; ++number)
        pages.push_back({QStringLiteral("Page %1 of the packed file").arg(number)});
    auto document = PDFDocument::fromData(makeTextPDF(pages));
    PDFOutline outline;
    for (int index = 0; index < document->pageCount(); ++index) {
        PDFPage page = document->pageAtIndex(index);
        for (int i = 0; i < 5; ++i) {
            PDFAnnotation square(QRectF(40 + 25 * i, 100, 20, 20), PDFAnnotationSubtype::square);
            square.setContents(QStringLiteral("Square %1").arg(i));
            page.addAnnotation(square);
        }
        PDFOutline chapter{QStringLiteral("Chapter %1").arg(index + 1), PDFDestination{index, QPointF(72, 720)}, true, {}};
        for (int entry = 1; entry < 40; ++entry)
            chapter.children.push_back({QStringLiteral("Section %1.%2").arg(index + 1).arg(entry),
                                        PDFDestination{index, QPointF(72, 720 - 15 * entry)}, true, {}});
        outline.children.push_back(std::move(chapter));
    }
    document->setOutlineRoot(outline);
    const QString unpacked = writeFile(folder.filePath(QStringLiteral("unpacked.pdf")), document->dataRepresentation());
    const QString packed = folder.filePath(QStringLiteral("packed.pdf"));
    int status = -1;
    runTool(QStringLiteral("qpdf"), {QStringLiteral("--object-streams=generate"), unpacked, packed}, &status);
    return status == 0 ? packed : QString();
}

qint64 sizeOf(const QString& path)
{
    return QFileInfo(path).size();
}

} // namespace

TEST(PDFDocumentPackedSave, AFileOfManySmallObjectsKeepsItsSize)
{
    QTemporaryDir folder;
    const QString original = fileOfManySmallObjects(folder);
    ASSERT_FALSE(original.isEmpty());
    auto document = PDFDocument::openFile(original);
    ASSERT_NE(document, nullptr);
    document->pageAtIndex(2).setRotation(90);
    // The engine's own form of it: every object on its own.
    ASSERT_GT(document->dataRepresentation().size(), sizeOf(original) * 3 / 2);

    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    document->saveToFile(saved, PDFSaveMethod::fullRewrite);
    EXPECT_LE(sizeOf(saved), sizeOf(original) * 11 / 10) << sizeOf(saved) << " against " << sizeOf(original);
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(saved));
    EXPECT_TRUE(runTool(QStringLiteral("mutool"), {QStringLiteral("show"), saved, QStringLiteral("trailer")}).contains(QStringLiteral("/XRef")));
    EXPECT_EQ(extractedText(saved), extractedText(original));
    auto reopened = PDFDocument::openFile(saved);
    ASSERT_NE(reopened, nullptr);
    ASSERT_EQ(reopened->pageCount(), 30);
    EXPECT_EQ(reopened->pageAtIndex(2).rotation(), 90);
    for (const PDFPage& page : reopened->pages())
        EXPECT_EQ(page.annotations().size(), 5u);
    ASSERT_TRUE(reopened->outlineRoot().has_value());
    EXPECT_EQ(reopened->outlineRoot()->children.size(), 30u);
}

TEST(PDFDocumentPackedSave, WhatWasRemovedIsGoneFromThePackedFile)
{
    QTemporaryDir folder;
    const QString original = fileOfManySmallObjects(folder);
    ASSERT_FALSE(original.isEmpty());
    auto document = PDFDocument::openFile(original);
    ASSERT_NE(document, nullptr);
    document->removePageAtIndex(4);
    PDFPage first = document->pageAtIndex(0);
    first.removeAnnotation(first.annotations().front());

    const QString saved = folder.filePath(QStringLiteral("saved.pdf"));
    document->saveToFile(saved, PDFSaveMethod::fullRewrite);
    const QString raw = rawObjects(saved);
    EXPECT_FALSE(raw.contains(QStringLiteral("Page 5 of the packed file")));
    EXPECT_FALSE(extractedText(saved).contains(QStringLiteral("Page 5 of")));
    EXPECT_EQ(raw.count(QStringLiteral("(Square 0)")), 28);
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(saved));
}
