// Opening files: what a file that does not open says, what the engine reported while reading a
// damaged one, and the full repair of files whose pages the usual reading does not find.

#include "Files/FileAccess.h"
#include "PDF/PDFDocument.h"
#include "PDF/PDFError.h"
#include "Support/DamagedPDFCorpus.h"
#include "Support/TestPDFs.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// One parameter of the UnopenableFile suite: how to prepare the path, and the exact message
// opening it must give.
struct UnopenableCase {
    // Must hold only letters, digits or underscores, because the generator at the end of
    // INSTANTIATE_TEST_SUITE_P returns it as the test's own name.
    const char* name;
    // Makes the thing at the path.
    std::function<void(const QString& path)> make;
    // Compared for exact equality with errorDescription(), so any rewording of a message has to be
    // made here too.
    QString cause;
};

// Found by googletest through argument-dependent lookup, so a failing case is printed by its name
// rather than as the raw bytes of a struct holding a std::function.
void PrintTo(const UnopenableCase& c, std::ostream* out)
{
    *out << c.name;
}

class UnopenableFile : public ::testing::TestWithParam<UnopenableCase> {};

} // namespace

TEST_P(UnopenableFile, SaysWhyInPlainWords)
{
    const UnopenableCase& c = GetParam();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("file.pdf"));
    // For "Missing" this does nothing, so the path inside the fresh temporary folder never exists.
    c.make(path);
    try {
        // Any return without an exception counts as opened, a null pointer included; only
        // TrelkError is caught, so another exception type escapes and googletest reports it as an
        // error.
        PDFDocument::openFile(path);
        FAIL() << "opened";
    } catch (const TrelkError& error) {
        EXPECT_EQ(error.errorDescription(), c.cause);
    }
}

// The HeaderOnly case expects the engine's own words in parentheses after the fixed sentence, so
// it also depends on the engine reporting "no objects found" for a header with nothing after it.
INSTANTIATE_TEST_SUITE_P(
    PDFDocument, UnopenableFile,
    ::testing::Values(UnopenableCase{"Missing", [](const QString&) {}, QStringLiteral("The file does not exist.")},
                      UnopenableCase{"Folder", [](const QString& path) { QDir().mkpath(path); },
                                     QStringLiteral("It is a folder, not a file.")},
                      UnopenableCase{"Empty", [](const QString& path) { writeFile(path, {}); },
                                     QStringLiteral("The file is empty.")},
                      UnopenableCase{"PlainText", [](const QString& path) { writeFile(path, "Dear reader,\nthis is a letter.\n"); },
                                     QStringLiteral("It is not a PDF file.")},
                      UnopenableCase{"HeaderOnly", [](const QString& path) { writeFile(path, "%PDF-1.7\n"); },
                                     QStringLiteral("The file is damaged and could not be repaired (the PDF engine reports: "
                                                    "no objects found).")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PDFDocument, AFileWhoseCrossReferenceSectionsLoopOpensWithEveryPageFromItsBytes)
{
    QTemporaryDir folder;
    // The same 30-page file with looping cross-reference sections, once on disk for the file
    // opening and built again in memory for the bytes opening.
    const QString path = writeFile(folder.filePath(QStringLiteral("looped.pdf")), crossReferenceLoopPDF(30));
    // Bytes in memory, and a file read through its descriptor as the pages need it.
    const std::pair<const char*, std::function<std::shared_ptr<PDFDocument>()>> openings[] = {
        {"bytes", [&] { return PDFDocument::fromData(crossReferenceLoopPDF(30)); }},
        {"file", [&] { return PDFDocument::openFile(path); }},
    };
    for (const auto& [name, open] : openings) {
        // Labels every failure below with "bytes" or "file", so the two ways of opening can be
        // told apart.
        SCOPED_TRACE(name);
        auto document = open();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->pageCount(), 30);
        EXPECT_EQ(document->pageAtIndex(29).string().trimmed(), QStringLiteral("Looped page 30"));
        EXPECT_TRUE(document->wasRepaired());
        const QStringList messages = document->openingMessages();
        // The engine's messages are joined one per line and printed only when no message starts
        // with the expected words.
        EXPECT_TRUE(std::any_of(messages.begin(), messages.end(),
                                [](const QString& message) { return message.startsWith(QLatin1String("ignoring xref section recursion")); }))
            << messages.join(QLatin1Char('\n')).toStdString();
        // Its saved form is a sound file with every page.
        auto saved = PDFDocument::fromData(document->dataRepresentation());
        ASSERT_NE(saved, nullptr);
        EXPECT_EQ(saved->pageCount(), 30);
        EXPECT_FALSE(saved->wasRepaired());
    }
}

TEST(PDFDocument, ASoundFileIsNotRepairedAndReportsNothing)
{
    auto document = PDFDocument::fromData(makeTextPDF({{QStringLiteral("Sound")}}));
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(document->wasRepaired());
    EXPECT_TRUE(document->openingMessages().isEmpty()) << document->openingMessages().join(QLatin1Char('\n')).toStdString();
}

TEST(PDFDocument, RepairsAreToldApartFromHarmlessReferencesToMissingObjects)
{
    for (const DamagedPDF& file : damagedPDFCorpus()) {
        // Corpus entries missing from this map are skipped; true means a repair is expected, false
        // a file whose references to missing objects are read without one.
        const std::map<std::string, bool> expected{
            {"XrefMissing", true}, {"PageTreeCycle", true}, {"ContentLengthNegative", true}, {"AnnotationMissing", false},
            {"FontMissing", false}, {"ZeroPages", false}};
        const auto found = expected.find(file.name);
        if (found == expected.end())
            continue;
        SCOPED_TRACE(file.name);
        auto document = PDFDocument::fromData(file.bytes);
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->wasRepaired(), found->second);
        // Only repaired files must bring opening messages; unrepaired ones may still report some,
        // so their messages are not checked.
        if (found->second) {
            EXPECT_FALSE(document->openingMessages().isEmpty());
        }
    }
}
