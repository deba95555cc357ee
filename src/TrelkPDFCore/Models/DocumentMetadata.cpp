/*
 * Moves metadata between a PDFDocument and a plain DocumentMetadata value. extract reads the
 * information dictionary and fills its empty text fields from the XMP packet when that packet is
 * readable. apply compares the edited value with the one extract returned and writes only the
 * fields that differ. It then brings the XMP packet in line: a readable packet gets only the
 * changed entries rewritten, and an unreadable one is replaced by a new packet built from the
 * fields. keywordList turns the comma-separated line into the list the dictionary stores.
 */
#include "Models/DocumentMetadata.h"

#include "Models/ByteCountFormatter.h"
#include "Models/XMPMetadata.h"
#include "PDF/PDFDocument.h"

namespace trelk {

namespace {

// Splits on commas and drops blank items: " a, ,b," gives ["a", "b"].
QStringList keywordList(const QString& line)
{
    QStringList keywords;
    for (const QString& piece : line.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            keywords.append(trimmed);
    }
    return keywords;
}

} // namespace

DocumentMetadata DocumentMetadata::extract(const PDFDocument& document, qint64 fileSizeBytes)
{
    const PDFDocumentAttributes attributes = document.documentAttributes();
    DocumentMetadata metadata;
    metadata.title = attributes.title.value_or(QString());
    metadata.author = attributes.author.value_or(QString());
    metadata.subject = attributes.subject.value_or(QString());
    // Shown as the file stores them ("alpha,beta" stays so), and kept so unless edited.
    metadata.keywords = attributes.keywordsText
                            ? *attributes.keywordsText
                            : (attributes.keywords ? attributes.keywords->join(QStringLiteral(", ")) : QString());
    metadata.creator = attributes.creator.value_or(QString());
    metadata.producer = attributes.producer.value_or(QString());
    const std::optional<QByteArray> packet = document.xmpMetadata();
    // A packet that the document says it has but cannot return counts as unreadable, just like one
    // that is not well-formed; in either case the packet is not consulted.
    metadata.hasUnreadableXMP = document.hasXMPMetadata() && (!packet || !XMPMetadata::isReadable(*packet));
    if (packet && !metadata.hasUnreadableXMP) {
        const XMPProperties xmp = XMPMetadata::read(*packet);
        // Each pair couples a field with the XMP value for it. A field takes the XMP value only
        // when the dictionary left it empty, so the dictionary wins wherever both hold text.
        for (auto [field, kept] : {std::pair{&metadata.title, xmp.title}, {&metadata.author, xmp.author},
                                   {&metadata.subject, xmp.subject}, {&metadata.keywords, xmp.keywords},
                                   {&metadata.creator, xmp.creator}, {&metadata.producer, xmp.producer}}) {
            if (field->isEmpty() && kept)
                *field = *kept;
        }
    }
    metadata.pageCount = document.pageCount();
    metadata.fileSizeBytes = fileSizeBytes;
    // For example, major 1 and minor 7 give "1.7".
    metadata.pdfVersion = QStringLiteral("%1.%2").arg(document.majorVersion()).arg(document.minorVersion());
    metadata.isEncrypted = document.isEncrypted();
    return metadata;
}

void DocumentMetadata::apply(PDFDocument& document, const DocumentMetadata& shown) const
{
    PDFDocumentAttributes attributes = document.documentAttributes();
    XMPProperties xmpChanges;
    // Each changed field goes into both the attributes and xmpChanges. Unchanged fields stay
    // absent from xmpChanges, so the packet rewrite leaves their entries alone.
    if (title != shown.title)
        attributes.title = xmpChanges.title = title;
    if (author != shown.author)
        attributes.author = xmpChanges.author = author;
    if (subject != shown.subject)
        attributes.subject = xmpChanges.subject = subject;
    if (keywords != shown.keywords) {
        // The dictionary stores keywords as a list, and the XMP entry gets that list joined again,
        // so "a,,b " is written as "a, b".
        attributes.keywords = keywordList(keywords);
        xmpChanges.keywords = attributes.keywords->join(QStringLiteral(", "));
    }
    if (creator != shown.creator) {
        // An emptied creator or producer is removed from the dictionary (nullopt) rather than
        // stored as empty text, while xmpChanges still receives the empty text.
        attributes.creator = creator.isEmpty() ? std::nullopt : std::optional<QString>(creator);
        xmpChanges.creator = creator;
    }
    if (producer != shown.producer) {
        attributes.producer = producer.isEmpty() ? std::nullopt : std::optional<QString>(producer);
        xmpChanges.producer = producer;
    }
    // When no field differed, the document is left untouched, without even writing back the same
    // attributes.
    if (xmpChanges == XMPProperties())
        return;
    document.setDocumentAttributes(attributes);
    // Readers that prefer the XMP metadata would otherwise go on showing the old values.
    const std::optional<QByteArray> packet = document.xmpMetadata();
    if (document.hasXMPMetadata() && (!packet || !XMPMetadata::isReadable(*packet))) {
        // What it holds cannot be edited in place: a packet of what the fields say takes its place.
        const auto value = [](const QString& text) { return text.isEmpty() ? std::nullopt : std::optional<QString>(text); };
        XMPProperties fields;
        fields.title = value(title);
        fields.author = value(author);
        fields.subject = value(subject);
        // The keywords go through keywordList here as well, so the new packet holds the same
        // normalised line that a rewrite would have written.
        fields.keywords = value(keywordList(keywords).join(QStringLiteral(", ")));
        fields.creator = value(creator);
        fields.producer = value(producer);
        document.setXMPMetadata(XMPMetadata::newPacket(fields));
    } else if (packet) {
        const QByteArray rewritten = XMPMetadata::withChanges(*packet, xmpChanges);
        if (rewritten != *packet)
            document.setXMPMetadata(rewritten);
    }
}

QString DocumentMetadata::formattedFileSize() const
{
    return ByteCountFormatter::fileStyle(fileSizeBytes);
}

} // namespace trelk
