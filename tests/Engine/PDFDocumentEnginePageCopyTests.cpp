// What page copies (Duplicate, Merge, Extract) carry besides the page itself: every page whatever
// junk its annotation list holds, the layers its content sits in with their states, and the form
// fields its widgets belong to. Each saved result is read back by qpdf, Poppler and mutool.
#include "Engine/PDFDocumentEngine.h"
#include "Support/PageContextPDFs.h"
#include "Support/PageImages.h"
#include "Support/TestDocuments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace trelk;

namespace {

enum class Copy { duplicate, merge, extract };

// The first line of each page, in page order.
QStringList pageLabels(const PDFDocument& document)
{
    QStringList labels;
    for (const PDFPage& page : document.pages())
        labels.append(page.string().trimmed().section(QLatin1Char('\n'), 0, 0));
    return labels;
}

// The document a command leaves: Duplicate copies page `index` of `source` in place, Merge copies
// every page of `source` after page 0 of `target`, Extract copies page `index` of `source` alone.
std::shared_ptr<PDFDocument> copied(Copy how, const QByteArray& source, const QByteArray& target = {}, int index = 0)
{
    auto sourceDocument = PDFDocument::fromData(source);
    if (!sourceDocument)
        return nullptr;
    switch (how) {
    case Copy::duplicate:
        return PDFDocumentEngine::duplicatePage(*sourceDocument, index) ? sourceDocument : nullptr;
    case Copy::merge: {
        auto targetDocument = PDFDocument::fromData(target);
        if (!targetDocument || PDFDocumentEngine::mergeDocument(*sourceDocument, *targetDocument, 0) != sourceDocument->pageCount())
            return nullptr;
        return targetDocument;
    }
    case Copy::extract:
        return PDFDocumentEngine::extractPages(*sourceDocument, {index});
    }
    return nullptr;
}

// Writes the document into `folder` and has qpdf check the file; its path.
QString writtenAndChecked(const PDFDocument& document, const QTemporaryDir& folder)
{
    const QString path = folder.filePath(QStringLiteral("copied.pdf"));
    EXPECT_NO_THROW(document.write(path));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    return path;
}

// Whether the part of a 36-dpi letter page raster inside `box` (page space) is white throughout.
bool isBlank(const QImage& page, const QRectF& box)
{
    const double scale = 0.5;
    const QRect pixels = QRectF(box.left() * scale, (792 - box.bottom()) * scale, box.width() * scale, box.height() * scale)
                             .toAlignedRect()
                             .adjusted(2, 2, -2, -2);
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            const QRgb pixel = page.pixel(x, y);
            if (std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 200)
                return false;
        }
    }
    return true;
}

// The names of the layers an array of the catalog's optional content settings lists.
QStringList layerNames(const test::QpdfObjects& objects, const QJsonValue& array)
{
    QStringList names;
    for (const QJsonValue& layer : objects.resolve(array).toArray())
        names.append(test::QpdfObjects::text(objects.resolve(layer).toObject().value(QStringLiteral("/Name"))));
    return names;
}

// An /Order array as text: labels in quotes, layers by name, nested groups in brackets.
QString orderText(const test::QpdfObjects& objects, const QJsonValue& order)
{
    QStringList items;
    for (const QJsonValue& item : objects.resolve(order).toArray()) {
        const QJsonValue resolved = objects.resolve(item);
        if (resolved.isArray())
            items.append(QLatin1Char('[') + orderText(objects, resolved) + QLatin1Char(']'));
        else if (resolved.isObject())
            items.append(test::QpdfObjects::text(resolved.toObject().value(QStringLiteral("/Name"))));
        else
            items.append(QLatin1Char('"') + test::QpdfObjects::text(resolved) + QLatin1Char('"'));
    }
    return items.join(QLatin1Char(' '));
}

// Each widget of the form as qpdf reads it: full field name, value and page, sorted.
QStringList formFields(const QString& path)
{
    const QString json = test::runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=acroform"), path});
    QStringList fields;
    const QJsonArray entries = QJsonDocument::fromJson(json.toUtf8()).object().value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue& entry : entries) {
        const QJsonObject field = entry.toObject();
        fields.append(QStringLiteral("%1=%2@%3")
                          .arg(field.value("fullname").toString(), test::QpdfObjects::text(field.value("value")))
                          .arg(field.value("pageposfrom1").toInt()));
    }
    fields.sort();
    return fields;
}

} // namespace

TEST(PDFDocumentEnginePageCopy, EveryPageIsCopiedAndOnlyTheJunkInItsAnnotationListIsLeftOut)
{
    // A reference to a deleted object reads as null: legal, and no reason to lose the page.
    struct Case {
        const char* name;
        std::function<std::shared_ptr<PDFDocument>()> copy;
        QStringList labels;
        int pageWithSquare;
    };
    const QByteArray junk = test::junkAnnotationsPDF();
    const std::vector<Case> cases = {
        {"duplicate", [&] { return copied(Copy::duplicate, junk, {}, 1); }, {"Page 1", "Page 2", "Page 2", "Page 3"}, 2},
        {"duplicate a page whose annotation list holds only junk", [&] { return copied(Copy::duplicate, junk, {}, 2); },
         {"Page 1", "Page 2", "Page 3", "Page 3"}, 1},
        {"merge", [&] { return copied(Copy::merge, junk, TestDocuments::textPDF({{"Target"}})); },
         {"Target", "Page 1", "Page 2", "Page 3"}, 2},
        {"extract", [&] {
             auto source = PDFDocument::fromData(junk);
             return PDFDocumentEngine::extractPages(*source, {0, 1, 2});
         },
         {"Page 1", "Page 2", "Page 3"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const std::shared_ptr<PDFDocument> document = c.copy();
        ASSERT_TRUE(document);
        EXPECT_EQ(pageLabels(*document), c.labels);
        const std::vector<PDFAnnotation> annotations = document->pageAtIndex(c.pageWithSquare).annotations();
        ASSERT_EQ(annotations.size(), 1u);
        EXPECT_EQ(annotations.front().type(), PDFAnnotationSubtype::square);

        const QString path = writtenAndChecked(*document, folder);
        EXPECT_EQ(TestDocuments::extractedText(path), c.labels.join(QLatin1Char(' ')));
    }
}

TEST(PDFDocumentEnginePageCopy, CopiesKeepTheirLayersWithTheStateOfEach)
{
    // Content in a layer that is switched off stays hidden in the copy: the copy's layers are listed
    // in the target's optional content settings, off where they were off, in their place in /Order.
    struct Case {
        const char* name;
        std::shared_ptr<PDFDocument> document;
        QStringList layers;
        QStringList off;
        QString order;
        int radioGroups;
        QString text;
    };
    const QByteArray a = test::layeredPDF("A");
    const QByteArray b = test::layeredPDF("B");
    const std::vector<Case> cases = {
        // A copy within the document draws in the very same layers.
        {"duplicate", copied(Copy::duplicate, a), {"A Shown", "A Hidden"}, {"A Hidden"}, "[\"A Layers\" A Shown A Hidden]", 1,
         "Always A on Always A on"},
        {"merge into a layered document", copied(Copy::merge, b, a), {"A Shown", "A Hidden", "B Shown", "B Hidden"},
         {"A Hidden", "B Hidden"}, "[\"A Layers\" A Shown A Hidden] [\"B Layers\" B Shown B Hidden]", 2, "Always A on Always B on"},
        {"merge into a document without layers", copied(Copy::merge, b, TestDocuments::textPDF({{"Target"}})),
         {"B Shown", "B Hidden"}, {"B Hidden"}, "[\"B Layers\" B Shown B Hidden]", 1, "Target Always B on"},
        {"extract", copied(Copy::extract, a), {"A Shown", "A Hidden"}, {"A Hidden"}, "[\"A Layers\" A Shown A Hidden]", 1,
         "Always A on"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(c.document);
        const QString path = writtenAndChecked(*c.document, folder);

        const test::QpdfObjects objects(path);
        const QJsonObject properties = objects.resolve(objects.catalog().value(QStringLiteral("/OCProperties"))).toObject();
        const QJsonObject defaults = objects.resolve(properties.value(QStringLiteral("/D"))).toObject();
        EXPECT_EQ(layerNames(objects, properties.value(QStringLiteral("/OCGs"))), c.layers);
        EXPECT_EQ(layerNames(objects, defaults.value(QStringLiteral("/OFF"))), c.off);
        EXPECT_EQ(orderText(objects, defaults.value(QStringLiteral("/Order"))), c.order);
        EXPECT_EQ(objects.resolve(defaults.value(QStringLiteral("/RBGroups"))).toArray().size(), c.radioGroups);

        // Poppler's text and both engines' pictures leave the hidden layer out on every page.
        EXPECT_EQ(TestDocuments::extractedText(path), c.text);
        for (int page = 1; page <= c.document->pageCount(); ++page) {
            SCOPED_TRACE(page);
            const QImage poppler = test::renderWithPoppler(path, page, 36);
            const QImage mutool = test::renderWithMuTool(path, page, 36);
            ASSERT_FALSE(poppler.isNull());
            ASSERT_FALSE(mutool.isNull());
            EXPECT_TRUE(isBlank(poppler, test::layeredHiddenBox));
            EXPECT_TRUE(isBlank(mutool, test::layeredHiddenBox));
        }
    }
}

TEST(PDFDocumentEnginePageCopy, CopiedWidgetsStayFieldsAndClashingNamesAreRenamedAsQpdfDoes)
{
    // A copy whose field name is taken becomes a field of its own, its top-level name followed by
    // "+1" (as `qpdf --pages` names it), so that typing into one does not fill in the other.
    struct Case {
        const char* name;
        std::shared_ptr<PDFDocument> document;
        QStringList fields;
    };
    const QByteArray alice = test::formPDF("Alice");
    const QByteArray bob = test::formPDF("Bob");
    const std::vector<Case> cases = {
        {"duplicate", copied(Copy::duplicate, alice),
         {"agree+1=/Yes@2", "agree=/Yes@1", "person+1.name=Alice@2", "person.name=Alice@1"}},
        {"merge into a form with the same names", copied(Copy::merge, bob, alice),
         {"agree+1=/Yes@2", "agree=/Yes@1", "person+1.name=Bob@2", "person.name=Alice@1"}},
        {"merge into a document without a form", copied(Copy::merge, bob, TestDocuments::textPDF({{"Target"}})),
         {"agree=/Yes@2", "person.name=Bob@2"}},
        {"extract", copied(Copy::extract, alice), {"agree=/Yes@1", "person.name=Alice@1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        ASSERT_TRUE(c.document);
        const QString path = writtenAndChecked(*c.document, folder);
        EXPECT_EQ(formFields(path), c.fields);

        // What readers need to draw the fields anew comes along.
        const test::QpdfObjects objects(path);
        const QJsonObject form = objects.resolve(objects.catalog().value(QStringLiteral("/AcroForm"))).toObject();
        EXPECT_EQ(test::QpdfObjects::text(form.value(QStringLiteral("/DA"))), QStringLiteral("/Helv 12 Tf 0 g"));
        EXPECT_TRUE(form.value(QStringLiteral("/NeedAppearances")).toBool());
        const QJsonObject fonts = objects.resolve(objects.resolve(form.value(QStringLiteral("/DR"))).toObject().value("/Font")).toObject();
        EXPECT_EQ(objects.resolve(fonts.value(QStringLiteral("/Helv"))).toObject().value("/BaseFont").toString(), QStringLiteral("/Helvetica"));
    }
}

// A note's popup and a reply's link to the note it answers come along with a copied page, pointing
// at the copies on that page: the copy of a reply is still a reply.
TEST(PDFDocumentEnginePageCopy, RepliesAndPopupsPointAtTheCopiesOnTheCopiedPage)
{
    struct Case {
        const char* name;
        std::function<std::shared_ptr<PDFDocument>()> copy;
        // The copy's page, and the source's page left in the document (-1: none).
        int copyPage;
        int sourcePage;
    };
    const QByteArray notes = test::notesWithRepliesPDF();
    const std::vector<Case> cases = {
        {"duplicate", [&] { return copied(Copy::duplicate, notes); }, 1, 0},
        {"merge", [&] { return copied(Copy::merge, notes, TestDocuments::textPDF({{"Target"}})); }, 1, -1},
        {"extract", [&] { return copied(Copy::extract, notes); }, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        const std::shared_ptr<PDFDocument> document = c.copy();
        ASSERT_TRUE(document);
        const test::QpdfObjects objects(writtenAndChecked(*document, folder));
        ASSERT_GT(objects.pages().size(), c.copyPage);
        // Each page's annotations by their text ("Question", "Answer") or, for popups, "popup of" the
        // text of their parent: the reference of each.
        const auto annotationsOf = [&](int pageIndex) {
            QMap<QString, QString> named;
            const QJsonObject page = objects.resolve(objects.pages().at(pageIndex)).toObject();
            for (const QJsonValue& entry : objects.resolve(page.value(QStringLiteral("/Annots"))).toArray()) {
                const QJsonObject annotation = objects.resolve(entry).toObject();
                const QJsonObject parent = objects.resolve(annotation.value(QStringLiteral("/Parent"))).toObject();
                const QString name = annotation.value(QStringLiteral("/Subtype")) == QStringLiteral("/Popup")
                                         ? QStringLiteral("popup of ") + test::QpdfObjects::text(parent.value(QStringLiteral("/Contents")))
                                         : test::QpdfObjects::text(annotation.value(QStringLiteral("/Contents")));
                named.insert(name, entry.toString());
            }
            return named;
        };
        const auto expectLinkedOnPage = [&](int pageIndex) {
            const QMap<QString, QString> named = annotationsOf(pageIndex);
            ASSERT_EQ(named.keys(), (QStringList{QStringLiteral("Answer"), QStringLiteral("Question"), QStringLiteral("popup of Answer"),
                                                 QStringLiteral("popup of Question")}));
            const auto entry = [&](const QString& name, const char* key) {
                return objects.resolve(named.value(name)).toObject().value(QString::fromLatin1(key)).toString();
            };
            EXPECT_EQ(entry(QStringLiteral("Answer"), "/IRT"), named.value(QStringLiteral("Question")));
            EXPECT_EQ(objects.resolve(named.value(QStringLiteral("Answer"))).toObject().value(QStringLiteral("/RT")), QStringLiteral("/R"));
            for (const QString& text : {QStringLiteral("Question"), QStringLiteral("Answer")}) {
                EXPECT_EQ(entry(text, "/Popup"), named.value(QStringLiteral("popup of ") + text)) << text.toStdString();
                EXPECT_EQ(entry(QStringLiteral("popup of ") + text, "/Parent"), named.value(text)) << text.toStdString();
                EXPECT_EQ(entry(text, "/P"), objects.pages().at(pageIndex)) << text.toStdString();
            }
        };
        expectLinkedOnPage(c.copyPage);
        if (c.sourcePage >= 0) {
            expectLinkedOnPage(c.sourcePage);
            EXPECT_NE(annotationsOf(c.sourcePage).value(QStringLiteral("Question")), annotationsOf(c.copyPage).value(QStringLiteral("Question")));
        }
    }
}
