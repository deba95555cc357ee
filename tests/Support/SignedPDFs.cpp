#include "Support/SignedPDFs.h"

#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <stdexcept>

namespace trelk::test {

namespace {

QByteArray makeSignedPDF()
{
    constexpr int signatureCapacity = 8192; // hex digits kept for the signature
    const QByteArray placeholderRange = "[0 0000000000 0000000000 0000000000]";
    const QByteArray content = "BT /F1 24 Tf 72 700 Td (Signed page) Tj ET";
    QByteArray pdf = assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 << /Type /Font /Subtype "
        "/Type1 /BaseFont /Helvetica >> >> >> /Contents 4 0 R /Annots [5 0 R 7 0 R] >>",
        streamObject({}, content),
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132 /P 3 0 R /V 6 0 R >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /M (D:20250101000000Z) /ByteRange "
            + placeholderRange + " /Contents <" + QByteArray(signatureCapacity, '0') + "> >>",
        "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 1 0] /NM (square-1) /P 3 0 R >>",
    });
    // Everything but the signature's hex string (with its brackets) is signed.
    const qsizetype hexStart = pdf.indexOf("/Contents <" + QByteArray(16, '0')) + QByteArray("/Contents ").size();
    const qsizetype hexEnd = hexStart + signatureCapacity + 2;
    const auto padded = [](qsizetype value) { return QByteArray::number(value).rightJustified(10, '0'); };
    const QByteArray range = "[0 " + padded(hexStart) + " " + padded(hexEnd) + " " + padded(pdf.size() - hexEnd) + "]";
    pdf.replace(pdf.indexOf(placeholderRange), range.size(), range);

    QTemporaryDir folder;
    writeFile(folder.filePath(QStringLiteral("signed-bytes")), pdf.left(hexStart) + pdf.mid(hexEnd));
    int exitCode = -1;
    runTool(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=TrelkPDF Test Signer"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-keyout"), folder.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
             folder.filePath(QStringLiteral("cert.pem"))},
            &exitCode);
    if (exitCode != 0)
        throw std::runtime_error("openssl could not make a certificate");
    runTool(QStringLiteral("openssl"),
            {QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"), QStringLiteral("-md"), QStringLiteral("sha256"),
             QStringLiteral("-in"), folder.filePath(QStringLiteral("signed-bytes")), QStringLiteral("-signer"),
             folder.filePath(QStringLiteral("cert.pem")), QStringLiteral("-inkey"), folder.filePath(QStringLiteral("key.pem")),
             QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), folder.filePath(QStringLiteral("signature.der"))},
            &exitCode);
    const QByteArray signature = readFile(folder.filePath(QStringLiteral("signature.der"))).toHex();
    if (exitCode != 0 || signature.isEmpty() || signature.size() > signatureCapacity)
        throw std::runtime_error("openssl could not sign");
    pdf.replace(hexStart + 1, signature.size(), signature);
    return pdf;
}

} // namespace

QByteArray signedPDF()
{
    static const QByteArray pdf = makeSignedPDF();
    return pdf;
}

QString pdfsigReport(const QString& path)
{
    return runTool(QStringLiteral("pdfsig"), {path});
}

bool pdfsigFindsEverySignatureValid(const QString& path)
{
    const QString report = pdfsigReport(path);
    const int signatures = report.count(QStringLiteral("Signature Field Name:"));
    return signatures > 0 && report.count(QStringLiteral("Signature Validation: Signature is Valid.")) == signatures
        && report.count(QStringLiteral("Signed Ranges: [0 - ")) == signatures;
}

} // namespace trelk::test
