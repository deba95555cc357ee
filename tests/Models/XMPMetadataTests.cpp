/*
 * Checks that XMPMetadata::read pulls six document properties out of an XMP packet, and that
 * withChanges rewrites only those properties while every other byte of the packet stays in place.
 * A helper wraps chosen rdf:Description blocks in a full packet, so each test mixes a Dublin Core
 * block with a block of pdf and xmp entries. read is both a subject and the judge of withChanges:
 * each rewritten packet is read back and compared whole, and PrintTo makes the failures legible.
 */
#include "Models/XMPMetadata.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using namespace trelk;

namespace trelk {

// gtest finds this overload by argument-dependent lookup in namespace trelk and uses it to print
// XMPProperties in failure messages. It prints the six fields in a fixed order, each as [value] or
// as - when absent, so an empty value [] stays distinct from no value.
void PrintTo(const XMPProperties& properties, std::ostream* out)
{
    for (const std::optional<QString>& value : {properties.title, properties.author, properties.subject, properties.keywords,
                                                properties.creator, properties.producer})
        *out << (value ? "[" + value->toStdString() + "]" : std::string("-")) << ' ';
}

} // namespace trelk

namespace {

// A packet as Acrobat and exiftool write them: properties as elements in several descriptions,
// pdf:Producer as an attribute, and the padding and trailer of an XMP packet.
QByteArray packet(const QByteArray& descriptions)
{
    // The descriptions go between the rdf:RDF tags. The line of spaces and the closing xpacket
    // form the trailer that the rewrite test expects to find unchanged at the end.
    return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
           "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
           " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
           + descriptions
           + " </rdf:RDF>\n"
             "</x:xmpmeta>\n"
             "                                                  \n"
             "<?xpacket end=\"w\"?>";
}

// The title has another language's entry ahead of x-default and an escaped ampersand. The creators
// are a two-item Seq and the subjects a Bag. Title, creator and description values contain Old, so
// the rewrite test can spot any that survive by searching for that word.
const QByteArray dublinCore = "  <rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                              "   <dc:title><rdf:Alt><rdf:li xml:lang=\"fr\">Rapport</rdf:li>"
                              "<rdf:li xml:lang=\"x-default\">Old &amp; title</rdf:li></rdf:Alt></dc:title>\n"
                              "   <dc:creator><rdf:Seq><rdf:li>Old Author</rdf:li><rdf:li>Second Author</rdf:li></rdf:Seq></dc:creator>\n"
                              "   <dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">Old subject</rdf:li></rdf:Alt></dc:description>\n"
                              "   <dc:subject><rdf:Bag><rdf:li>bag one</rdf:li><rdf:li>bag two</rdf:li></rdf:Bag></dc:subject>\n"
                              "  </rdf:Description>\n";
// Producer sits in an attribute and the other two properties in elements. ModifyDate is none of
// the six properties, and it serves as the entry that must pass through a rewrite untouched.
const QByteArray adobe = "  <rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" "
                         "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" pdf:Producer=\"Old Press\">\n"
                         "   <pdf:Keywords>old, words</pdf:Keywords>\n"
                         "   <xmp:CreatorTool>Old Writer</xmp:CreatorTool>\n"
                         "   <xmp:ModifyDate>2020-01-01T00:00:00Z</xmp:ModifyDate>\n"
                         "  </rdf:Description>\n";

} // namespace

TEST(XMPMetadata, ReadsEachPropertyInTheFormReadersUse)
{
    XMPProperties expected;
    // The x-default entry wins over the entry listed first, and the entity is decoded.
    expected.title = QStringLiteral("Old & title");
    // The Seq items are joined with a comma and a space.
    expected.author = QStringLiteral("Old Author, Second Author");
    expected.subject = QStringLiteral("Old subject");
    // pdf:Keywords is taken over the dc:subject bag when both are present.
    expected.keywords = QStringLiteral("old, words");
    expected.creator = QStringLiteral("Old Writer");
    expected.producer = QStringLiteral("Old Press");
    EXPECT_EQ(XMPMetadata::read(packet(dublinCore + adobe)), expected);

    // Without pdf:Keywords the keywords are dc:subject's; a packet without properties holds none.
    EXPECT_EQ(XMPMetadata::read(packet(dublinCore)).keywords, QStringLiteral("bag one, bag two"));
    EXPECT_EQ(XMPMetadata::read(packet("")), XMPProperties());
    // Input that is not well-formed XML yields no properties rather than a partial read.
    EXPECT_EQ(XMPMetadata::read("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><unclosed>"), XMPProperties());
}

TEST(XMPMetadata, ChangesRewriteThePropertiesThePacketHasAndNothingElse)
{
    const QByteArray original = packet(dublinCore + adobe);
    struct Case {
        const char* what;
        XMPProperties changes;
        XMPProperties read;
        bool replacesEveryOldValue;
    };
    XMPProperties all;
    // The angle bracket here and the quotes in producer test escaping, once in an element and once
    // in an attribute.
    all.title = QStringLiteral("New <title>");
    all.author = QStringLiteral("New Author");
    all.subject = QStringLiteral("New subject");
    all.keywords = QStringLiteral("alpha, beta");
    all.creator = QStringLiteral("New Writer");
    all.producer = QStringLiteral("New \"Press\"");
    XMPProperties emptied;
    // Each field holds a value, but an empty one. The case below expects the rewritten packet to
    // read back with every field absent, so an empty value removes a property rather than leaving
    // it empty.
    emptied.title = emptied.author = emptied.subject = emptied.keywords = emptied.creator = emptied.producer = QString();
    XMPProperties titleOnly;
    titleOnly.title = QStringLiteral("Only the title");
    // A field without a value in the changes leaves the packet's property alone. So this case
    // expects the original values with only the title replaced.
    XMPProperties keptApartFromTitle = XMPMetadata::read(original);
    keptApartFromTitle.title = titleOnly.title;

    const Case cases[] = {
        {"every property set", all, all, true},
        {"every property emptied", emptied, XMPProperties(), true},
        {"one property set", titleOnly, keptApartFromTitle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray changed = XMPMetadata::withChanges(original, c.changes);
        EXPECT_EQ(XMPMetadata::read(changed), c.read) << changed.toStdString();
        // What no property holds stays byte for byte: the packet's frame, padding and other entries.
        EXPECT_TRUE(changed.startsWith(original.left(original.indexOf("<rdf:Description"))));
        EXPECT_TRUE(changed.endsWith(original.mid(original.indexOf(" </rdf:RDF>"))));
        EXPECT_TRUE(changed.contains("<xmp:ModifyDate>2020-01-01T00:00:00Z</xmp:ModifyDate>"));
        // With only the title changed, the other values holding Old remain, so the word is still
        // found.
        EXPECT_EQ(changed.contains("Old"), !c.replacesEveryOldValue) << changed.toStdString();
    }
    // dc:subject follows the keywords, one item each.
    const QByteArray keywords = XMPMetadata::withChanges(original, all);
    // alpha, beta is split at the comma into one bag item per keyword.
    EXPECT_TRUE(keywords.contains("<dc:subject><rdf:Bag><rdf:li>alpha</rdf:li><rdf:li>beta</rdf:li></rdf:Bag></dc:subject>"))
        << keywords.toStdString();
    EXPECT_TRUE(keywords.contains("pdf:Producer=\"New &quot;Press&quot;\"")) << keywords.toStdString();
}

TEST(XMPMetadata, PropertiesThePacketLacksAreNotAddedAndUnreadablePacketsStayAsTheyAre)
{
    XMPProperties changes;
    changes.title = QStringLiteral("New title");
    changes.producer = QStringLiteral("New Press");
    // This packet has no dc:title, so the new title is expected to be dropped while the existing
    // producer attribute is rewritten.
    const QByteArray withoutTitle = packet(adobe);
    const XMPProperties read = XMPMetadata::read(XMPMetadata::withChanges(withoutTitle, changes));
    EXPECT_FALSE(read.title.has_value());
    EXPECT_EQ(read.producer, QStringLiteral("New Press"));

    const QByteArray broken = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><pdf:Producer>Old</pdf:Producer>";
    // The unclosed root makes the packet unreadable, and withChanges then returns its input byte
    // for byte.
    EXPECT_EQ(XMPMetadata::withChanges(broken, changes), broken);
    // Changes with no field set leave even a readable packet unchanged.
    EXPECT_EQ(XMPMetadata::withChanges(withoutTitle, XMPProperties()), withoutTitle);
}
