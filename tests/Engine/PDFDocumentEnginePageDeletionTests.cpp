// A deleted page leaves nothing of itself in the saved file, however much of the document pointed at it.
#include "Engine/PDFDocumentEngine.h"
#include "Support/FormPDFs.h"
#include "Support/PageContextPDFs.h"
#include "Support/TestDocuments.h"

#include <QJsonArray>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;

namespace {

// The names a /Dests name tree holds, leaves in order.
QStringList namesInTree(const test::QpdfObjects& objects, const QJsonValue& node)
{
    QStringList names;
    const QJsonObject resolved = objects.resolve(node).toObject();
    const QJsonArray pairs = objects.resolve(resolved.value(QStringLiteral("/Names"))).toArray();
    for (int i = 0; i + 1 < pairs.size(); i += 2)
        names.append(test::QpdfObjects::text(pairs.at(i)));
    for (const QJsonValue& kid : objects.resolve(resolved.value(QStringLiteral("/Kids"))).toArray())
        names += namesInTree(objects, kid);
    return names;
}

} // namespace

TEST(PDFDocumentEnginePageDeletion, NothingThatPointedAtTheDeletedPageKeepsItInTheSavedFile)
{
    QTemporaryDir folder;
    auto document = PDFDocument::fromData(test::crossReferencedPDF());
    ASSERT_TRUE(document);
    ASSERT_TRUE(PDFDocumentEngine::deletePages(*document, {1}, true));
    const QString path = folder.filePath(QStringLiteral("deleted.pdf"));
    ASSERT_NO_THROW(document->write(path));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));

    // Neither the page nor anything drawn on it is in the file.
    EXPECT_FALSE(test::qdfBytes(path).contains(test::crossReferencedMarker));
    const test::QpdfObjects objects(path);
    EXPECT_EQ(objects.pages().size(), 2);
    EXPECT_EQ(objects.objectsOfType(QStringLiteral("/Page")), 2);
    // (The fields left on page 3 are drawn: "stays", "twice".)
    EXPECT_EQ(TestDocuments::extractedText(path), QStringLiteral("Page 1 Section start Page 3 stays twice"));

    // Links: only the one to page 3 is left, and it still leads there.
    const QJsonObject firstPage = objects.resolve(objects.pages().at(0)).toObject();
    const QJsonArray links = objects.resolve(firstPage.value(QStringLiteral("/Annots"))).toArray();
    ASSERT_EQ(links.size(), 1);
    EXPECT_EQ(objects.resolve(links.at(0)).toObject().value(QStringLiteral("/Dest")).toArray().at(0).toString(), objects.pages().at(1));

    // Named destinations and the open action.
    const QJsonObject catalog = objects.catalog();
    EXPECT_EQ(namesInTree(objects, objects.resolve(catalog.value(QStringLiteral("/Names"))).toObject().value(QStringLiteral("/Dests"))),
              QStringList{QStringLiteral("chapter3")});
    EXPECT_EQ(objects.resolve(catalog.value(QStringLiteral("/Dests"))).toObject().keys(), QStringList{QStringLiteral("/Keep")});
    EXPECT_FALSE(catalog.contains(QStringLiteral("/OpenAction")));
    const QString dests = test::runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("trailer/Root/Dests")});
    EXPECT_TRUE(dests.contains(QStringLiteral("/Keep"))) << dests.toStdString();
    EXPECT_FALSE(dests.contains(QStringLiteral("/Old"))) << dests.toStdString();

    // The structure tree keeps the elements on the pages left, and what of the section is on them.
    const QString structure = test::runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-struct-text"), path});
    EXPECT_EQ(structure.simplified(), QStringLiteral("Document P (block) \"Page 1\" Sect \"Section start\" P (block) \"Page 3\""));
    const QJsonObject treeRoot = objects.resolve(catalog.value(QStringLiteral("/StructTreeRoot"))).toObject();
    const QJsonArray parentTree = objects.resolve(objects.resolve(treeRoot.value(QStringLiteral("/ParentTree"))).toObject().value("/Nums")).toArray();
    ASSERT_EQ(parentTree.size(), 4);
    EXPECT_EQ(parentTree.at(0).toInt(), 0);
    EXPECT_EQ(parentTree.at(2).toInt(), 2);

    // Form fields: the one on the page is gone, the one on both pages keeps its other widget.
    const std::map<QString, QString> fields = test::qpdfFieldValues(path);
    EXPECT_EQ(fields, (std::map<QString, QString>{{QStringLiteral("both"), QStringLiteral("twice")}, {QStringLiteral("onKept"), QStringLiteral("stays")}}));
    const QJsonObject form = objects.resolve(catalog.value(QStringLiteral("/AcroForm"))).toObject();
    const QJsonArray topFields = objects.resolve(form.value(QStringLiteral("/Fields"))).toArray();
    ASSERT_EQ(topFields.size(), 2);
    EXPECT_EQ(objects.resolve(objects.resolve(topFields.at(0)).toObject().value(QStringLiteral("/Kids"))).toArray().size(), 1);
}
