#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace trelk {

// The document properties an XMP metadata packet holds beside the document information
// dictionary, under the names readers look for: dc:title, dc:creator, dc:description,
// pdf:Keywords (or else dc:subject), xmp:CreatorTool and pdf:Producer. A list (several creators,
// the keywords of dc:subject) reads as its items joined by ", ".
struct XMPProperties {
    std::optional<QString> title;
    std::optional<QString> author;
    std::optional<QString> subject;
    std::optional<QString> keywords;
    std::optional<QString> creator;
    std::optional<QString> producer;

    bool operator==(const XMPProperties&) const = default;
};

namespace XMPMetadata {

// What the packet holds; nothing for a packet that is not well-formed XML.
XMPProperties read(const QByteArray& packet);
// Whether the packet is well-formed XML, which a reader needs to read anything of it.
bool isReadable(const QByteArray& packet);
// A new packet that holds the properties given a non-empty value, under the names readers look for
// (the keywords both as pdf:Keywords and as the items of dc:subject).
QByteArray newPacket(const XMPProperties& properties);

// The packet with every property that `changes` sets rewritten where the packet has it (in
// whichever rdf:Description, as an element or an attribute); an empty value removes it. Properties
// the packet does not have are not added, and everything else stays as it is, byte for byte. The
// packet unchanged when it is not well-formed XML in UTF-8 (the encoding XMP in PDF files uses).
QByteArray withChanges(const QByteArray& packet, const XMPProperties& changes);

} // namespace XMPMetadata

} // namespace trelk
