#pragma once

#include <QByteArray>
#include <QString>

namespace trelk::test {

// A one-page PDF ("Signed page", with a yellow square annotation) whose signature field holds a
// detached PKCS#7 signature over the whole file, made with openssl and a self-signed certificate:
// pdfsig reports "Signature is Valid." for it. Made once per process.
QByteArray signedPDF();
// Two pages signed the same way, holding one of each thing a user may remove: page 1 "Signed page"
// with the signature field, a text field "Name" holding "Alice Filled" and an empty one "Empty";
// page 2 "Second page secret" with a note "Note on page two" (unique name note-1) and a redaction
// annotation (mark-1); document information (Title "Contract", Author "Ursula Author") and XMP
// metadata naming the creator "Xavier Metadata".
QByteArray signedPDFWithContent();

// What pdftotext reads in the first `signedLength` bytes of the file at `path`: the signed revision
// as anyone can cut it out of a file with updates. Writes the cut file into `folder`.
QString textOfSignedRevision(const QString& path, qint64 signedLength, const QString& folder);

// pdfsig's report on a file, and whether it calls every signature valid with a signed range that
// starts at the file's first byte.
QString pdfsigReport(const QString& path);
bool pdfsigFindsEverySignatureValid(const QString& path);

} // namespace trelk::test
