#include "Models/DocumentMetadata.h"

#include "Models/ByteCountFormatter.h"
#include "PDF/PDFDocument.h"

namespace trelk {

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
    metadata.pageCount = document.pageCount();
    metadata.fileSizeBytes = fileSizeBytes;
    metadata.pdfVersion = QStringLiteral("%1.%2").arg(document.majorVersion()).arg(document.minorVersion());
    metadata.isEncrypted = document.isEncrypted();
    return metadata;
}

void DocumentMetadata::apply(PDFDocument& document) const
{
    PDFDocumentAttributes attributes = document.documentAttributes();
    attributes.title = title;
    attributes.author = author;
    attributes.subject = subject;
    QStringList keywordList;
    for (const QString& piece : keywords.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            keywordList.append(trimmed);
    }
    attributes.keywords = keywordList;
    attributes.creator = creator.isEmpty() ? std::nullopt : std::optional<QString>(creator);
    attributes.producer = producer.isEmpty() ? std::nullopt : std::optional<QString>(producer);
    document.setDocumentAttributes(attributes);
}

QString DocumentMetadata::formattedFileSize() const
{
    return ByteCountFormatter::fileStyle(fileSizeBytes);
}

} // namespace trelk
