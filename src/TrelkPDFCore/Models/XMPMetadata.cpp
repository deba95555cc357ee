/*
 * Reads, writes and edits an XMP packet's six document properties through one table that gives
 * each property's namespace, name, XMPProperties field and value form. `read` walks the XML,
 * tracking which open elements are rdf:Description, since only their attributes and child elements
 * count as properties. It keeps the first non-empty value of each table row, then fills each field
 * from the first row that has one. `newPacket` builds a whole packet from `propertyElement`.
 * `withChanges` parses the same text, records character ranges to replace (attributes in
 * Description tags and whole property elements), then applies them from the back.
 */
#include "Models/XMPMetadata.h"

#include <QRegularExpression>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <vector>

namespace trelk {

namespace {

// Defined above `properties`, whose entries hold references to these strings, so they are
// initialised before the table in this translation unit.
const QString rdfNamespace = QStringLiteral("http://www.w3.org/1999/02/22-rdf-syntax-ns#");
const QString dcNamespace = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString pdfNamespace = QStringLiteral("http://ns.adobe.com/pdf/1.3/");
const QString xmpNamespace = QStringLiteral("http://ns.adobe.com/xap/1.0/");
const QString xmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// How a property's value is written: plain text, or an RDF container of items.
enum class Form { text, alternatives, sequence, bag };

// `field` is a pointer to member, so `read`, `newPacket` and `withChanges` reach the field through
// the table entry; two entries point at `keywords`.
struct Property {
    const QString& namespaceUri;
    const char* name;
    std::optional<QString> XMPProperties::*field;
    Form form;
};

// pdf:Keywords comes before dc:subject: the first found is what a reader shows.
const std::array<Property, 7> properties{{
    {dcNamespace, "title", &XMPProperties::title, Form::alternatives},
    {dcNamespace, "creator", &XMPProperties::author, Form::sequence},
    {dcNamespace, "description", &XMPProperties::subject, Form::alternatives},
    {pdfNamespace, "Keywords", &XMPProperties::keywords, Form::text},
    {dcNamespace, "subject", &XMPProperties::keywords, Form::bag},
    {xmpNamespace, "CreatorTool", &XMPProperties::creator, Form::text},
    {pdfNamespace, "Producer", &XMPProperties::producer, Form::text},
}};

// Null for any name outside the table, such as rdf:about, which callers then ignore.
const Property* propertyNamed(QStringView namespaceUri, QStringView name)
{
    for (const Property& property : properties) {
        if (namespaceUri == property.namespaceUri && name == QLatin1String(property.name))
            return &property;
    }
    return nullptr;
}

bool isDescription(const QXmlStreamReader& reader)
{
    return reader.namespaceUri() == rdfNamespace && reader.name() == QLatin1String("Description");
}

// Reads the value of the property element whose start the reader is at, through its end: the
// default (or first) entry of alternatives, the items of a sequence or bag joined by ", ", or the text.
QString readValue(QXmlStreamReader& reader)
{
    QString text;
    QStringList items;
    std::optional<QString> defaultItem;
    bool isAlternatives = false;
    // Depth starts at 1 because the reader already stands on the property's start tag. The loop
    // ends after its matching end tag, e.g.
    // <dc:title><rdf:Alt><rdf:li>A</rdf:li></rdf:Alt></dc:title>: Alt goes to 2, the li leaves it
    // at 2, and the Alt and title ends bring it to 0.
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (reader.namespaceUri() == rdfNamespace && reader.name() == QLatin1String("li")) {
                const bool isDefault = reader.attributes().value(xmlNamespace, QStringLiteral("lang")) == QLatin1String("x-default");
                // readElementText consumes the li through its end tag, so an li never changes
                // `depth`; the `continue` keeps it from counting as an open container.
                const QString item = reader.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
                // Only the first x-default entry is kept; later ones still join `items`.
                if (isDefault && !defaultItem)
                    defaultItem = item;
                items.append(item);
                continue;
            }
            isAlternatives = isAlternatives || (reader.namespaceUri() == rdfNamespace && reader.name() == QLatin1String("Alt"));
            ++depth;
        } else if (reader.isEndElement()) {
            --depth;
        } else if (reader.isCharacters() && depth == 1) {
            text += reader.text();
        }
    }
    // The x-default entry comes first, then the first entry of an Alt, then the non-empty items
    // joined, e.g. a Seq of "Ann", "", "Bo" gives "Ann, Bo". With no items the trimmed text is
    // used.
    if (defaultItem)
        return *defaultItem;
    if (isAlternatives && !items.isEmpty())
        return items.front();
    items.removeAll(QString());
    return items.isEmpty() ? text.trimmed() : items.join(QStringLiteral(", "));
}

QString escaped(const QString& text)
{
    // Escapes &, <, > and the double quote, so the result fits both element text and the
    // double-quoted attribute values `withAttribute` writes.
    return text.toHtmlEscaped();
}

QString qualified(const QString& prefix, const char* name)
{
    // An empty prefix means the default namespace, so the name goes unprefixed.
    return prefix.isEmpty() ? QString::fromLatin1(name) : prefix + QLatin1Char(':') + QLatin1String(name);
}

// The element that holds `value` for the property, named as the packet names it; empty when the
// value leaves nothing to write (then the property goes).
QString propertyElement(const Property& property, const QString& qualifiedName, const QString& rdfPrefix, const QString& value)
{
    // The empty result makes `withChanges` replace the element with nothing, removing it.
    if (value.isEmpty())
        return {};
    QString content;
    switch (property.form) {
    case Form::text:
        content = escaped(value);
        break;
    case Form::alternatives:
        content = QStringLiteral("<%1><%2 xml:lang=\"x-default\">%3</%2></%1>")
                      .arg(qualified(rdfPrefix, "Alt"), qualified(rdfPrefix, "li"), escaped(value));
        break;
    case Form::sequence:
        content = QStringLiteral("<%1><%2>%3</%2></%1>").arg(qualified(rdfPrefix, "Seq"), qualified(rdfPrefix, "li"), escaped(value));
        break;
    case Form::bag: {
        QString items;
        // Keywords are split on commas and blanks dropped, e.g. "a, b,,c" gives three rdf:li
        // items; all blank gives no element at all.
        for (const QString& piece : value.split(QLatin1Char(','))) {
            const QString keyword = piece.trimmed();
            if (!keyword.isEmpty())
                items += QStringLiteral("<%1>%2</%1>").arg(qualified(rdfPrefix, "li"), escaped(keyword));
        }
        if (items.isEmpty())
            return {};
        content = QStringLiteral("<%1>%2</%1>").arg(qualified(rdfPrefix, "Bag"), items);
        break;
    }
    }
    return QStringLiteral("<%1>%2</%1>").arg(qualifiedName, content);
}

// A character range [start, end) of the decoded packet text and the text that takes its place.
struct Splice {
    qsizetype start = 0;
    qsizetype end = 0;
    QString replacement;
};

// The start tag `tag` with the attribute `qualifiedName` set to `value`, or removed for an empty one.
QString withAttribute(const QString& tag, const QString& qualifiedName, const QString& value)
{
    // The leading whitespace is part of the match, so removing the attribute also removes its
    // separating space; when rewriting, capture 1 puts it back.
    const QRegularExpression attribute(QStringLiteral("(\\s+)") + QRegularExpression::escape(qualifiedName)
                                       + QStringLiteral("\\s*=\\s*(\"[^\"]*\"|'[^']*')"));
    const QRegularExpressionMatch match = attribute.match(tag);
    // Without a textual match the tag is left as it is.
    if (!match.hasMatch())
        return tag;
    const QString replacement = value.isEmpty() ? QString() : match.captured(1) + qualifiedName + QStringLiteral("=\"") + escaped(value) + QLatin1Char('"');
    return tag.left(match.capturedStart()) + replacement + tag.mid(match.capturedEnd());
}

} // namespace

namespace XMPMetadata {

XMPProperties read(const QByteArray& packet)
{
    // The first value of each property, wherever it stands in the packet.
    std::array<std::optional<QString>, properties.size()> values;
    const auto take = [&](const Property& property, const QString& value) {
        // The slot is found from the entry's position in `properties`, so `values` lines up with
        // the table.
        std::optional<QString>& kept = values[static_cast<size_t>(&property - properties.data())];
        // An empty value does not take the slot, so a later non-empty one for the same property
        // still can.
        if (!kept && !value.isEmpty())
            kept = value;
    };
    QXmlStreamReader reader(packet);
    // For each open element: whether it is an rdf:Description, whose children are properties.
    std::vector<bool> descriptions;
    while (!reader.atEnd()) {
        reader.readNext();
        // Each start tag pushes one entry, except property elements: readValue consumes those
        // through their end tag, so pushes and pops stay paired.
        if (reader.isEndElement()) {
            if (!descriptions.empty())
                descriptions.pop_back();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        if (isDescription(reader)) {
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                if (const Property* property = propertyNamed(attribute.namespaceUri(), attribute.name()))
                    take(*property, attribute.value().toString().trimmed());
            }
            descriptions.push_back(true);
            continue;
        }
        // Only direct children of a Description are properties; the same names deeper down, e.g.
        // inside an rdf:li, are not.
        const Property* property = !descriptions.empty() && descriptions.back() ? propertyNamed(reader.namespaceUri(), reader.name()) : nullptr;
        if (property) {
            take(*property, readValue(reader));
            continue;
        }
        descriptions.push_back(false);
    }
    XMPProperties found;
    // An XML error anywhere discards everything, even values found before it.
    if (reader.hasError())
        return found;
    // Where two properties give one field, the first of the table wins.
    for (size_t index = 0; index < properties.size(); ++index) {
        // Rows run in table order, so pdf:Keywords (row 3) fills `keywords` before dc:subject (row
        // 4) is tried.
        std::optional<QString>& field = found.*(properties[index].field);
        if (!field)
            field = values[index];
    }
    return found;
}

bool isReadable(const QByteArray& packet)
{
    QXmlStreamReader reader(packet);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

QByteArray newPacket(const XMPProperties& values)
{
    QString elements;
    for (const Property& property : properties) {
        const std::optional<QString>& value = values.*(property.field);
        // These prefixes match the xmlns declarations in the packet template below.
        const QString prefix = property.namespaceUri == dcNamespace ? QStringLiteral("dc")
                               : property.namespaceUri == pdfNamespace ? QStringLiteral("pdf")
                                                                       : QStringLiteral("xmp");
        // A present but empty value still writes nothing, since propertyElement returns an empty
        // string for it.
        if (value)
            elements += propertyElement(property, qualified(prefix, property.name), QStringLiteral("rdf"), *value);
    }
    // arg with several strings substitutes in one pass, so a "%1" inside an element's escaped text
    // is not replaced again.
    const QString packet = QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
                                          "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"%1\">"
                                          "<rdf:Description rdf:about=\"\" xmlns:dc=\"%2\" xmlns:pdf=\"%3\" xmlns:xmp=\"%4\">%5"
                                          "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>")
                               .arg(rdfNamespace, dcNamespace, pdfNamespace, xmpNamespace, elements);
    return packet.toUtf8();
}

QByteArray withChanges(const QByteArray& packet, const XMPProperties& changes)
{
    // Edits are made on the text itself, so that all the rest stays as it was; that needs text
    // that decodes and encodes back to the same bytes.
    const QString text = QString::fromUtf8(packet);
    // Invalid UTF-8, for example, decodes to replacement characters that encode to other bytes, so
    // such a packet is returned untouched.
    if (text.toUtf8() != packet)
        return packet;
    const auto changeOf = [&](const Property& property) -> const std::optional<QString>& { return changes.*(property.field); };

    std::vector<Splice> splices;
    // The prefix of an open Description is the one used for the rdf containers written inside it.
    struct OpenElement {
        bool isDescription = false;
        QString prefix;
    };
    std::vector<OpenElement> open;
    QXmlStreamReader reader(text);
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isEndElement()) {
            if (!open.empty())
                open.pop_back();
            continue;
        }
        if (!reader.isStartElement())
            continue;
        // A start tag holds no '<' of its own: the last one before its end is where it starts.
        const qsizetype end = reader.characterOffset();
        // `end` is used as the index just past the tag's '>', and the search starts at the
        // character before it.
        const qsizetype start = text.lastIndexOf(QLatin1Char('<'), end - 1);
        if (isDescription(reader)) {
            const QString tag = text.mid(start, end - start);
            // Each changed attribute is rewritten on the running copy, and a splice is recorded
            // only if something changed.
            QString rewritten = tag;
            for (const QXmlStreamAttribute& attribute : reader.attributes()) {
                const Property* property = propertyNamed(attribute.namespaceUri(), attribute.name());
                if (property && changeOf(*property))
                    rewritten = withAttribute(rewritten, attribute.qualifiedName().toString(), *changeOf(*property));
            }
            if (rewritten != tag)
                splices.push_back({start, end, rewritten});
            open.push_back({true, reader.prefix().toString()});
            continue;
        }
        const Property* property = !open.empty() && open.back().isDescription ? propertyNamed(reader.namespaceUri(), reader.name()) : nullptr;
        if (property && changeOf(*property)) {
            const QString qualifiedName = reader.qualifiedName().toString();
            // Skipping to the end tag makes the next characterOffset the end of the whole element.
            // The element is not pushed on `open`, since its end tag has been consumed.
            reader.skipCurrentElement();
            splices.push_back({start, reader.characterOffset(), propertyElement(*property, qualifiedName, open.back().prefix, *changeOf(*property))});
            continue;
        }
        open.push_back({false, QString()});
    }
    // With nothing to change, the original bytes come back unchanged.
    if (reader.hasError() || splices.empty())
        return packet;
    QString result = text;
    // Replacing from the last start backwards leaves the offsets of earlier splices valid; a
    // Description's tag ends before its children begin, so no ranges overlap.
    std::sort(splices.begin(), splices.end(), [](const Splice& a, const Splice& b) { return a.start > b.start; });
    for (const Splice& splice : splices)
        result.replace(splice.start, splice.end - splice.start, splice.replacement);
    return result.toUtf8();
}

} // namespace XMPMetadata

} // namespace trelk
