#pragma once

#include <QByteArray>
#include <QString>

namespace trelk::test {

// A one-page PDF ("Signed page", with a yellow square annotation) whose signature field holds a
// detached PKCS#7 signature over the whole file, made with openssl and a self-signed certificate:
// pdfsig reports "Signature is Valid." for it. Made once per process.
QByteArray signedPDF();

// pdfsig's report on a file, and whether it calls every signature valid with a signed range that
// starts at the file's first byte.
QString pdfsigReport(const QString& path);
bool pdfsigFindsEverySignatureValid(const QString& path);

} // namespace trelk::test
