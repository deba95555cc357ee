/*
 * Tests the metadata inspector sheet against real PDF bytes. Documents are built with set
 * attributes, assembled from object lists or changed by exiftool, then opened in the sheet. The
 * tests read its statistic chips and text fields, type edits key by key, and check saving or
 * stripping in the session, its undo stack and the file written. Written files are read back with
 * pdfinfo, exiftool and mutool, so each check sees what an outside reader sees rather than the
 * program's own parse.
 */
#include "Sheets/MetadataInspectorSheet.h"

#include "Models/ByteCountFormatter.h"
#include "Sheets/SheetTestSupport.h"
#include "Support/HandMadePDF.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

struct Fixture : SheetFixture<MetadataInspectorSheet> {
    // Every sheet here opens on a document named "Report.pdf"; a path is given where the document
    // was opened from a file.
    explicit Fixture(std::shared_ptr<PDFDocument> document, const QString& path = {})
        : SheetFixture(std::move(document), QStringLiteral("Report.pdf"), path)
    {
    }

    void type(const QString& field, const QString& text)
    {
        auto* edit = child<QLineEdit>(*sheet, field);
        // Selecting all and pressing Backspace empties the field through key events before the new
        // text is typed, so passing an empty text leaves the field cleared.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    QString field(const QString& name) const { return child<QLineEdit>(*sheet, name)->text(); }
    QStringList chips() const
    {
        QStringList shown;
        const QList<QLabel*> labels = sheet->findChildren<QLabel*>(QStringLiteral("statLabel"));
        const QList<QLabel*> values = sheet->findChildren<QLabel*>(QStringLiteral("statValue"));
        // Labels and values are paired by position and the loop stops at the shorter list, giving
        // lines such as "PAGES: 3".
        for (qsizetype index = 0; index < labels.size() && index < values.size(); ++index)
            shown.append(labels[index]->text() + QStringLiteral(": ") + values[index]->text());
        return shown;
    }
};

std::shared_ptr<PDFDocument> describedDocument()
{
    // Three numbered pages with all six Info attributes set; the keywords are a list, which the
    // field shows as "money, q3".
    auto document = TestDocuments::numberedDocument(3);
    PDFDocumentAttributes attributes;
    attributes.title = QStringLiteral("Quarterly Report");
    attributes.author = QStringLiteral("Alice Example");
    attributes.subject = QStringLiteral("Finance");
    attributes.creator = QStringLiteral("Writer");
    attributes.producer = QStringLiteral("Press 1.0");
    attributes.keywords = QStringList{QStringLiteral("money"), QStringLiteral("q3")};
    document->setDocumentAttributes(attributes);
    return document;
}

// The Info entries pdfinfo reports, by name.
QMap<QString, QString> pdfinfo(const QString& path)
{
    QMap<QString, QString> entries;
    for (const QString& line : runTool(QStringLiteral("pdfinfo"), {path}).split(QLatin1Char('\n'))) {
        // The split is at the first colon, so a value that itself holds colons stays whole; colon
        // > 0 skips lines with no key, and a key seen twice keeps its last value.
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            entries.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return entries;
}

QString xmpOf(const QString& path)
{
    // -s prints short tag names, giving lines like "Title : New Title"; the tests match them with
    // \s* to allow for the padding before the colon.
    return runTool(QStringLiteral("exiftool"), {QStringLiteral("-XMP:all"), QStringLiteral("-s"), path}).trimmed();
}

} // namespace

TEST(MetadataInspectorSheet, ShowsTheFiguresAndFieldsOfTheDocument)
{
    const std::shared_ptr<PDFDocument> document = describedDocument();
    Fixture f(document);
    EXPECT_EQ(f.sheet->size(), QSize(540, 470));
    // The size chip is checked against the same formatter over the document's current bytes, so
    // the test does not depend on an exact byte count; the version is read from the document too.
    EXPECT_EQ(f.chips(), (QStringList{QStringLiteral("PAGES: 3"),
                                      QStringLiteral("SIZE: ") + ByteCountFormatter::fileStyle(document->dataRepresentation().size()),
                                      QStringLiteral("PDF VERSION: %1.%2").arg(document->majorVersion()).arg(document->minorVersion()),
                                      QStringLiteral("ENCRYPTION: None")}));
    EXPECT_EQ(f.field(QStringLiteral("titleField")), QStringLiteral("Quarterly Report"));
    EXPECT_EQ(f.field(QStringLiteral("authorField")), QStringLiteral("Alice Example"));
    EXPECT_EQ(f.field(QStringLiteral("subjectField")), QStringLiteral("Finance"));
    EXPECT_EQ(f.field(QStringLiteral("keywordsField")), QStringLiteral("money, q3"));
    EXPECT_FALSE(shows(*f.sheet, QStringLiteral("strippedNotice")));
}

TEST(MetadataInspectorSheet, AnUnlockedEncryptedDocumentShowsEncrypted)
{
    ScriptedWorkspace workspace;
    TrelkDocumentSession session(lockedDocument(workspace.path(QStringLiteral("locked.pdf")), QStringLiteral("pw")));
    ASSERT_TRUE(session.unlock(QStringLiteral("pw")));
    MetadataInspectorSheet sheet(*workspace.workspace, &session);
    // The locked test document has two pages; once unlocked, its statistics still report it as
    // encrypted, in the fourth chip.
    EXPECT_EQ(sheet.metadata().isEncrypted, true);
    const QList<QLabel*> values = sheet.findChildren<QLabel*>(QStringLiteral("statValue"));
    ASSERT_EQ(values.size(), 4);
    EXPECT_EQ(values[3]->text(), QStringLiteral("Encrypted"));
    EXPECT_EQ(values[0]->text(), QStringLiteral("2"));
}

// Edits typed into the fields reach the document; saved, pdfinfo reads them.
TEST(MetadataInspectorSheet, SavedPropertiesAreWhatPdfinfoReads)
{
    Fixture f(describedDocument());
    f.type(QStringLiteral("titleField"), QStringLiteral("Annual Report"));
    f.type(QStringLiteral("authorField"), QStringLiteral("Bob"));
    f.type(QStringLiteral("subjectField"), QString());
    // The keyword text has empty items, stray spaces and a trailing comma. Split on commas,
    // trimmed and with empty items dropped, it leaves alpha, beta, gamma, which pdfinfo prints
    // joined by ", ".
    f.type(QStringLiteral("keywordsField"), QStringLiteral("alpha,, beta ,  ,gamma,"));
    click(*f.sheet, QStringLiteral("saveButton"));
    EXPECT_EQ(f.sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(f.session->isDirty());
    EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Updated PDF metadata"));
    const PDFDocumentAttributes attributes = f.session->document()->documentAttributes();
    EXPECT_EQ(attributes.keywords, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));

    const QString path = f.workspace.path(QStringLiteral("saved.pdf"));
    ASSERT_NO_THROW(f.session->document()->write(path));
    const QMap<QString, QString> info = pdfinfo(path);
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Annual Report"));
    EXPECT_EQ(info.value(QStringLiteral("Author")), QStringLiteral("Bob"));
    // QMap::value gives an empty string for a missing key, so this passes whether the cleared
    // Subject is written empty or left out.
    EXPECT_EQ(info.value(QStringLiteral("Subject")), QString());
    EXPECT_EQ(info.value(QStringLiteral("Keywords")), QStringLiteral("alpha, beta, gamma"));
    // Creator and Producer have no field and stay.
    EXPECT_EQ(info.value(QStringLiteral("Creator")), QStringLiteral("Writer"));
    EXPECT_EQ(info.value(QStringLiteral("Producer")), QStringLiteral("Press 1.0"));
}

// Stripping clears the identifying entries and the XMP packet; what was typed and not saved is
// dropped, and the sheet stays open with its notice.
TEST(MetadataInspectorSheet, StrippingClearsTheInfoEntriesAndTheXMP)
{
    QTemporaryDir folder;
    const QString source = folder.filePath(QStringLiteral("described.pdf"));
    ASSERT_NO_THROW(describedDocument()->write(source));
    int status = -1;
    // exiftool writes an XMP packet holding the same author and producer into the file in place;
    // status must be 0 and the packet must hold the author's name before the sheet opens the file.
    runTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-XMP-dc:Creator=Alice Example"), QStringLiteral("-XMP-pdf:Producer=Press 1.0"), source},
            &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(xmpOf(source).contains(QStringLiteral("Alice Example")));

    Fixture f(PDFDocument::openFile(source), source);
    f.type(QStringLiteral("titleField"), QStringLiteral("Typed but not saved"));
    click(*f.sheet, QStringLiteral("stripButton"));
    EXPECT_NE(f.sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(shows(*f.sheet, QStringLiteral("strippedNotice")));
    EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Stripped private metadata"));
    EXPECT_TRUE(f.session->isDirty());
    // The typed title is discarded: the field shows the saved title again, since stripping keeps
    // the Title while emptying author, subject and keywords.
    EXPECT_EQ(f.field(QStringLiteral("titleField")), QStringLiteral("Quarterly Report"));
    EXPECT_EQ(f.field(QStringLiteral("authorField")), QString());
    EXPECT_EQ(f.field(QStringLiteral("keywordsField")), QString());
    // Stripping changes the document's bytes, so the size chip is recomputed from the new data.
    EXPECT_EQ(f.chips().at(1), QStringLiteral("SIZE: ") + ByteCountFormatter::fileStyle(f.session->document()->dataRepresentation().size()));

    const QString path = f.workspace.path(QStringLiteral("stripped.pdf"));
    ASSERT_NO_THROW(f.session->document()->write(path));
    const QMap<QString, QString> info = pdfinfo(path);
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Quarterly Report"));
    for (const char* entry : {"Author", "Subject", "Keywords", "Creator", "Producer"})
        EXPECT_EQ(info.value(QString::fromLatin1(entry)), QString()) << entry;
    EXPECT_EQ(xmpOf(path), QString());
    // -a lists duplicate tags too, so the author's name must be gone from every place exiftool
    // reads, not only from the Info dictionary.
    EXPECT_FALSE(runTool(QStringLiteral("exiftool"), {QStringLiteral("-a"), path}).contains(QStringLiteral("Alice")));
}

TEST(MetadataInspectorSheet, ALockedDocumentTakesNoChanges)
{
    ScriptedWorkspace workspace;
    TrelkDocumentSession session(lockedDocument(workspace.path(QStringLiteral("locked.pdf")), QStringLiteral("pw")));
    MetadataInspectorSheet sheet(*workspace.workspace, &session);
    EXPECT_TRUE(shows(sheet, QStringLiteral("lockedNotice")));
    // The title field, the strip button and the save button must each be disabled while the
    // document stays locked.
    for (const char* control : {"titleField", "stripButton", "saveButton"})
        EXPECT_FALSE(child<QWidget>(sheet, QString::fromLatin1(control))->isEnabled()) << control;
}

namespace {

// One page; the information dictionary and XMP packet given (none when empty).
std::shared_ptr<PDFDocument> documentWith(const QByteArray& information, const QByteArray& xmp)
{
    // Objects are numbered from 1 in vector order, which the references rely on: catalog 1, page
    // tree 2, page 3, Info 4 and, only when a packet is given, the metadata stream 5. An empty
    // dictionary holds place 4 when there is no Info, so the stream still lands on 5, and the
    // trailer then names no /Info.
    std::vector<QByteArray> objects = {
        xmp.isEmpty() ? "<< /Type /Catalog /Pages 2 0 R >>" : "<< /Type /Catalog /Pages 2 0 R /Metadata 5 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >>",
        information.isEmpty() ? "<< >>" : information,
    };
    if (!xmp.isEmpty())
        objects.push_back(streamObject("/Type /Metadata /Subtype /XML", xmp));
    return PDFDocument::fromData(assemblePDF(objects, information.isEmpty() ? QByteArray() : "/Info 4 0 R"));
}

QString informationOf(const QString& path)
{
    // mutool prints the raw Info dictionary, so values that are not text strings, such as a name,
    // and keys pdfinfo does not report can be checked as written.
    return runTool(QStringLiteral("mutool"), {QStringLiteral("show"), path, QStringLiteral("trailer/Info")});
}

} // namespace

// Only what the user changed is written: an Author that is not text stays, and no empty Keywords
// appear. The edit is one undo step.
TEST(MetadataInspectorSheet, EditingOnlyTheSubjectWritesOnlyTheSubject)
{
    Fixture f(documentWith("<< /Title (Kept title) /Author /NotText /Custom (kept) >>", {}));
    // The Author is the name /NotText rather than a string, so the field shows nothing for it.
    EXPECT_EQ(f.field(QStringLiteral("authorField")), QString());
    f.type(QStringLiteral("subjectField"), QStringLiteral("New subject"));
    click(*f.sheet, QStringLiteral("saveButton"));
    // One save makes exactly one undo record, of the metadata edit kind.
    ASSERT_EQ(f.session->undoStack().size(), 1u);
    EXPECT_EQ(f.session->undoStack().back().kind(), TrelkUndoRecord::Kind::metadataEdit);

    const QString path = f.workspace.path(QStringLiteral("subject.pdf"));
    ASSERT_NO_THROW(f.session->document()->write(path));
    const QString info = informationOf(path);
    EXPECT_TRUE(info.contains(QStringLiteral("/Subject (New subject)"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("/Author /NotText"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("/Title (Kept title)"))) << info.toStdString();
    EXPECT_TRUE(info.contains(QStringLiteral("/Custom (kept)"))) << info.toStdString();
    EXPECT_FALSE(info.contains(QStringLiteral("/Keywords"))) << info.toStdString();
    // The written file must also pass the qpdf check.
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));

    f.session->undo();
    ASSERT_NO_THROW(f.session->document()->write(path));
    // After undo the Subject key is gone entirely, not just set to an empty string.
    EXPECT_FALSE(informationOf(path).contains(QStringLiteral("/Subject")));
}

// A title and author kept only in the XMP packet show in the sheet; editing them rewrites the
// packet too, so readers that prefer it show the new values.
TEST(MetadataInspectorSheet, XMPValuesShowWhereTheInformationHasNoneAndEditsReachThem)
{
    const QByteArray packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        " <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
        "  <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">XMP Title</rdf:li></rdf:Alt></dc:title>\n"
        "  <dc:creator><rdf:Seq><rdf:li>Old Author</rdf:li></rdf:Seq></dc:creator>\n"
        " </rdf:Description>\n"
        " <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" pdf:Producer=\"XMP Press\"/>\n"
        "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    // There is no Info dictionary, so the title and author shown can only come from the packet's
    // dc:title and dc:creator.
    Fixture f(documentWith({}, packet));
    EXPECT_FALSE(shows(*f.sheet, QStringLiteral("unreadableXMPNotice")));
    EXPECT_EQ(f.field(QStringLiteral("titleField")), QStringLiteral("XMP Title"));
    EXPECT_EQ(f.field(QStringLiteral("authorField")), QStringLiteral("Old Author"));

    f.type(QStringLiteral("titleField"), QStringLiteral("New Title"));
    f.type(QStringLiteral("authorField"), QStringLiteral("New Author"));
    click(*f.sheet, QStringLiteral("saveButton"));
    const QString path = f.workspace.path(QStringLiteral("xmp.pdf"));
    ASSERT_NO_THROW(f.session->document()->write(path));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    const QString xmp = xmpOf(path);
    EXPECT_TRUE(xmp.contains(QRegularExpression(QStringLiteral("Title\\s*: New Title")))) << xmp.toStdString();
    EXPECT_TRUE(xmp.contains(QRegularExpression(QStringLiteral("Creator\\s*: New Author")))) << xmp.toStdString();
    // The Producer, which has no field, must survive the packet being rewritten.
    EXPECT_TRUE(xmp.contains(QRegularExpression(QStringLiteral("Producer\\s*: XMP Press")))) << xmp.toStdString();
    EXPECT_FALSE(xmp.contains(QStringLiteral("Old Author"))) << xmp.toStdString();
    const QMap<QString, QString> info = pdfinfo(path);
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("New Title"));
    EXPECT_EQ(info.value(QStringLiteral("Author")), QStringLiteral("New Author"));

    // Undo gives back the packet as it was.
    f.session->undo();
    // The comparison is byte for byte with the packet as built, not just equal values.
    EXPECT_EQ(f.session->document()->xmpMetadata(), packet);
}

// A packet that is not well-formed XML (a bare "&") cannot be read: the sheet says so, and saving
// the properties replaces it, so that no reader goes on showing the old author beside the new one.
TEST(MetadataInspectorSheet, AnUnreadableXMPPacketIsNamedAndReplacedBySaving)
{
    const QByteArray packet =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        " <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
        "  <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Old XMP Title</rdf:li></rdf:Alt></dc:title>\n"
        "  <dc:creator><rdf:Seq><rdf:li>Old Author</rdf:li></rdf:Seq></dc:creator>\n"
        "  <pdf:Producer>Smith & Sons Press</pdf:Producer>\n"
        " </rdf:Description>\n"
        "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    // Info has a title and the packet is unreadable, so the title field shows the Info title, and
    // the author field is empty because the author exists only in the packet.
    Fixture f(documentWith("<< /Title (Info Title) >>", packet));
    EXPECT_TRUE(f.sheet->metadata().hasUnreadableXMP);
    EXPECT_TRUE(shows(*f.sheet, QStringLiteral("unreadableXMPNotice")));
    EXPECT_EQ(f.field(QStringLiteral("titleField")), QStringLiteral("Info Title"));
    EXPECT_EQ(f.field(QStringLiteral("authorField")), QString());

    f.type(QStringLiteral("authorField"), QStringLiteral("New Author"));
    click(*f.sheet, QStringLiteral("saveButton"));
    const QString path = f.workspace.path(QStringLiteral("replaced.pdf"));
    ASSERT_NO_THROW(f.session->document()->write(path));
    EXPECT_TRUE(TestDocuments::qpdfCheckPasses(path));
    // -G1 prefixes each tag with its group, and -a keeps duplicates, so an old value left in any
    // group would appear in this listing.
    const QString everything = runTool(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-G1"), path});
    for (const char* gone : {"Old Author", "Old XMP Title", "Smith"})
        EXPECT_FALSE(everything.contains(QString::fromLatin1(gone))) << gone << "\n" << everything.toStdString();
    const QString xmp = xmpOf(path);
    EXPECT_TRUE(xmp.contains(QRegularExpression(QStringLiteral("Creator\\s*: New Author")))) << xmp.toStdString();
    // The new packet takes its title from Info, since the old packet's title was never read.
    EXPECT_TRUE(xmp.contains(QRegularExpression(QStringLiteral("Title\\s*: Info Title")))) << xmp.toStdString();
    EXPECT_EQ(pdfinfo(path).value(QStringLiteral("Author")), QStringLiteral("New Author"));

    // The packet written is one the program reads again; undo gives back the broken one.
    Fixture reopened(PDFDocument::openFile(path), path);
    EXPECT_FALSE(shows(*reopened.sheet, QStringLiteral("unreadableXMPNotice")));
    EXPECT_EQ(reopened.field(QStringLiteral("authorField")), QStringLiteral("New Author"));
    f.session->undo();
    EXPECT_EQ(f.session->document()->xmpMetadata(), packet);
}
