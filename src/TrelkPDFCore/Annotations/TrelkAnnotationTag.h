#pragma once

#include <QString>

namespace trelk {

class PDFAnnotation;

// The user names (/T) by which the program recognises its own annotations in any document,
// also after saving and reopening.
namespace TrelkAnnotationTag {

inline const QString redaction = QStringLiteral("TrelkPDF:Redaction");
// A stamp's user name is this prefix followed directly by the stamp's title.
inline const QString stampPrefix = QStringLiteral("TrelkPDF:Stamp:");
inline const QString signature = QStringLiteral("TrelkPDF:Signature");
inline const QString callout = QStringLiteral("TrelkPDF:Callout");

// True when the annotation's user name is exactly the redaction tag (case-sensitive, whole text)
// and it is not a popup (which shows its annotation's text and often repeats its user name).
bool isRedaction(const PDFAnnotation& annotation);

} // namespace TrelkAnnotationTag

} // namespace trelk
