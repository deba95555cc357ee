#include "Sheets/MetadataInspectorSheet.h"

#include "Models/ByteCountFormatter.h"
#include "Sheets/SheetTestSupport.h"
#include "Support/ScriptedWorkspace.h"
#include "Support/TestDocuments.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMap>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

struct Fixture : SheetFixture<MetadataInspectorSheet> {
    explicit Fixture(std::shared_ptr<PDFDocument> document, const QString& path = {})
        : SheetFixture(std::move(document), QStringLiteral("Report.pdf"), path)
    {
    }

    void type(const QString& field, const QString& text)
    {
        auto* edit = child<QLineEdit>(*sheet, field);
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
        for (qsizetype index = 0; index < labels.size() && index < values.size(); ++index)
            shown.append(labels[index]->text() + QStringLiteral(": ") + values[index]->text());
        return shown;
    }
};

std::shared_ptr<PDFDocument> describedDocument()
{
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
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon > 0)
            entries.insert(line.left(colon), line.mid(colon + 1).trimmed());
    }
    return entries;
}

QString xmpOf(const QString& path)
{
    return runTool(QStringLiteral("exiftool"), {QStringLiteral("-XMP:all"), QStringLiteral("-s"), path}).trimmed();
}

} // namespace

TEST(MetadataInspectorSheet, ShowsTheFiguresAndFieldsOfTheDocument)
{
    const std::shared_ptr<PDFDocument> document = describedDocument();
    Fixture f(document);
    EXPECT_EQ(f.sheet->size(), QSize(540, 470));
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
    f.type(QStringLiteral("keywordsField"), QStringLiteral("alpha,, beta ,  ,gamma,"));
    click(*f.sheet, QStringLiteral("saveButton"));
    EXPECT_EQ(f.sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(f.session->isDirty());
    EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Updated PDF metadata"));
    const PDFDocumentAttributes attributes = f.session->document()->documentAttributes();
    EXPECT_EQ(attributes.keywords, (QStringList{QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma")}));

    const QString path = f.workspace.path(QStringLiteral("saved.pdf"));
    ASSERT_TRUE(f.session->document()->write(path));
    const QMap<QString, QString> info = pdfinfo(path);
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Annual Report"));
    EXPECT_EQ(info.value(QStringLiteral("Author")), QStringLiteral("Bob"));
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
    ASSERT_TRUE(describedDocument()->write(source));
    int status = -1;
    runTool(QStringLiteral("exiftool"), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                         QStringLiteral("-XMP-dc:Creator=Alice Example"), QStringLiteral("-XMP-pdf:Producer=Press 1.0"), source},
            &status);
    ASSERT_EQ(status, 0);
    ASSERT_TRUE(xmpOf(source).contains(QStringLiteral("Alice Example")));

    Fixture f(PDFDocument::open(source), source);
    f.type(QStringLiteral("titleField"), QStringLiteral("Typed but not saved"));
    click(*f.sheet, QStringLiteral("stripButton"));
    EXPECT_NE(f.sheet->result(), QDialog::Accepted);
    EXPECT_TRUE(shows(*f.sheet, QStringLiteral("strippedNotice")));
    EXPECT_EQ(f.session->statusMessage(), QStringLiteral("Stripped private metadata"));
    EXPECT_TRUE(f.session->isDirty());
    EXPECT_EQ(f.field(QStringLiteral("titleField")), QStringLiteral("Quarterly Report"));
    EXPECT_EQ(f.field(QStringLiteral("authorField")), QString());
    EXPECT_EQ(f.field(QStringLiteral("keywordsField")), QString());
    EXPECT_EQ(f.chips().at(1), QStringLiteral("SIZE: ") + ByteCountFormatter::fileStyle(f.session->document()->dataRepresentation().size()));

    const QString path = f.workspace.path(QStringLiteral("stripped.pdf"));
    ASSERT_TRUE(f.session->document()->write(path));
    const QMap<QString, QString> info = pdfinfo(path);
    EXPECT_EQ(info.value(QStringLiteral("Title")), QStringLiteral("Quarterly Report"));
    for (const char* entry : {"Author", "Subject", "Keywords", "Creator", "Producer"})
        EXPECT_EQ(info.value(QString::fromLatin1(entry)), QString()) << entry;
    EXPECT_EQ(xmpOf(path), QString());
    EXPECT_FALSE(runTool(QStringLiteral("exiftool"), {QStringLiteral("-a"), path}).contains(QStringLiteral("Alice")));
}

TEST(MetadataInspectorSheet, ALockedDocumentTakesNoChanges)
{
    ScriptedWorkspace workspace;
    TrelkDocumentSession session(lockedDocument(workspace.path(QStringLiteral("locked.pdf")), QStringLiteral("pw")));
    MetadataInspectorSheet sheet(*workspace.workspace, &session);
    EXPECT_TRUE(shows(sheet, QStringLiteral("lockedNotice")));
    for (const char* control : {"titleField", "stripButton", "saveButton"})
        EXPECT_FALSE(child<QWidget>(sheet, QString::fromLatin1(control))->isEnabled()) << control;
}
