/*
 * Builds signed PDF fixtures in two steps. Objects are assembled around a placeholder signature
 * dictionary, then the byte range is filled in and the bytes outside the hex string are signed
 * with openssl cms, using a fresh self-signed key. Each fixture is made once per process through a
 * function-local static and returned by value. The other helpers run Poppler's pdftotext and
 * pdfsig on written files: cutting a file to its signed length to read the signed revision, and
 * counting pdfsig's report lines to judge every signature.
 */
#include "Support/SignedPDFs.h"

#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QDir>
#include <QTemporaryDir>

#include <stdexcept>

namespace trelk::test {

namespace {

// Four zero-filled fields, each ten digits long, so the real range, padded to ten digits, has the
// same length and can replace this text without moving any byte offset.
const QByteArray placeholderRange = "[0 0000000000 0000000000 0000000000]";
// Room for a DER signature of up to 4096 bytes; the dictionary reserves this many '0' digits
// between the angle brackets.
constexpr int signatureCapacity = 8192; // hex digits kept for the signature

// The signature dictionary, object 6 of every signed fixture, before it is signed.
QByteArray unsignedSignature()
{
    // The zeros of /Contents and the /ByteRange placeholder are the two parts that
    // signedWithOpenSSL later rewrites in place, without changing the file's length.
    return "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /M (D:20250101000000Z) /ByteRange "
           + placeholderRange + " /Contents <" + QByteArray(signatureCapacity, '0') + "> >>";
}

const QByteArray pageFont = "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >>";

// Signs the whole file `pdf` (whose signature dictionary is unsignedSignature()) with openssl and a
// self-signed certificate.
QByteArray signedWithOpenSSL(QByteArray pdf)
{
    // Everything but the signature's hex string (with its brackets) is signed.
    const qsizetype hexStart = pdf.indexOf("/Contents <" + QByteArray(16, '0')) + QByteArray("/Contents ").size();
    // hexStart points at '<', so the excluded span is the capacity plus both brackets. For
    // example, with hexStart 1000, hexEnd is 1000 + 8192 + 2 = 9194.
    const qsizetype hexEnd = hexStart + signatureCapacity + 2;
    const auto padded = [](qsizetype value) { return QByteArray::number(value).rightJustified(10, '0'); };
    const QByteArray range = "[0 " + padded(hexStart) + " " + padded(hexEnd) + " " + padded(pdf.size() - hexEnd) + "]";
    // The new range is the same length as the placeholder, so hexStart and hexEnd stay valid, and
    // the range itself lies inside the signed bytes.
    pdf.replace(pdf.indexOf(placeholderRange), range.size(), range);

    QTemporaryDir folder;
    // The bytes to sign are everything before '<' and everything from just past '>', which are
    // exactly the two ranges just written.
    writeFile(folder.filePath(QStringLiteral("signed-bytes")), pdf.left(hexStart) + pdf.mid(hexEnd));
    int exitCode = -1;
    // A new RSA key and self-signed certificate are made for each fixture, and the key is written
    // unencrypted (-nodes) into the temporary folder.
    runTool(QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
             QStringLiteral("-nodes"), QStringLiteral("-subj"), QStringLiteral("/CN=TrelkPDF Test Signer"), QStringLiteral("-days"),
             QStringLiteral("2"), QStringLiteral("-keyout"), folder.filePath(QStringLiteral("key.pem")), QStringLiteral("-out"),
             folder.filePath(QStringLiteral("cert.pem"))},
            &exitCode);
    if (exitCode != 0)
        throw std::runtime_error("openssl could not make a certificate");
    // -binary keeps openssl from translating line endings, which would change the signed bytes;
    // the detached signature is written as DER.
    runTool(QStringLiteral("openssl"),
            {QStringLiteral("cms"), QStringLiteral("-sign"), QStringLiteral("-binary"), QStringLiteral("-md"), QStringLiteral("sha256"),
             QStringLiteral("-in"), folder.filePath(QStringLiteral("signed-bytes")), QStringLiteral("-signer"),
             folder.filePath(QStringLiteral("cert.pem")), QStringLiteral("-inkey"), folder.filePath(QStringLiteral("key.pem")),
             QStringLiteral("-outform"), QStringLiteral("DER"), QStringLiteral("-out"), folder.filePath(QStringLiteral("signature.der"))},
            &exitCode);
    // Hex encoding doubles the length. A missing output file reads as empty and is rejected below,
    // as is a signature too long for the reserved digits.
    const QByteArray signature = readFile(folder.filePath(QStringLiteral("signature.der"))).toHex();
    if (exitCode != 0 || signature.isEmpty() || signature.size() > signatureCapacity)
        throw std::runtime_error("openssl could not sign");
    // Written from just after '<', over the leading zeros. The remaining zeros pad the hex string,
    // so the file length and the byte range stay as signed.
    pdf.replace(hexStart + 1, signature.size(), signature);
    return pdf;
}

QByteArray makeSignedPDF()
{
    // The references assume objects are numbered in list order from 1: catalog 1, pages 2, page 3,
    // content 4, widget 5, signature 6 and square 7.
    return signedWithOpenSSL(assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Count 1 /Kids [3 0 R] >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pageFont + " /Contents 4 0 R /Annots [5 0 R 7 0 R] >>",
        streamObject({}, "BT /F1 24 Tf 72 700 Td (Signed page) Tj ET"),
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132 /P 3 0 R /V 6 0 R >>",
        unsignedSignature(),
        "<< /Type /Annot /Subtype /Square /Rect [100 100 200 200] /C [1 1 0] /NM (square-1) /P 3 0 R >>",
    }));
}

QByteArray makeSignedPDFWithContent()
{
    const QByteArray xmp = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                           "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\" "
                           "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:creator><rdf:Seq><rdf:li>Xavier Metadata</rdf:li>"
                           "</rdf:Seq></dc:creator></rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
    // Entries shared by both text widgets: they are on page 1 (/P 3 0 R) and use /Helv, which the
    // AcroForm resources map to object 9.
    const QByteArray field = "/Type /Annot /Subtype /Widget /FT /Tx /F 4 /P 3 0 R /DA (/Helv 12 Tf 0 g) ";
    // The signature value is again the sixth object, and the trailer's /Info points at the
    // fifteenth, the document information dictionary at the end of the list.
    return signedWithOpenSSL(assemblePDF(
        {
            "<< /Type /Catalog /Pages 2 0 R /Metadata 12 0 R /AcroForm << /Fields [5 0 R 7 0 R 8 0 R] /SigFlags 3 /DA (/Helv 12 Tf 0 g) "
            "/DR << /Font << /Helv 9 0 R >> >> >> >>",
            "<< /Type /Pages /Count 2 /Kids [3 0 R 10 0 R] >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pageFont + " /Contents 4 0 R /Annots [5 0 R 7 0 R 8 0 R] >>",
            streamObject({}, "BT /F1 24 Tf 72 700 Td (Signed page) Tj ET"),
            "<< /Type /Annot /Subtype /Widget /FT /Sig /T (Signature1) /Rect [0 0 0 0] /F 132 /P 3 0 R /V 6 0 R >>",
            unsignedSignature(),
            "<< " + field + "/T (Name) /V (Alice Filled) /Rect [72 600 300 630] >>",
            "<< " + field + "/T (Empty) /Rect [72 550 300 580] >>",
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
            "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] " + pageFont + " /Contents 11 0 R /Annots [13 0 R 14 0 R] >>",
            streamObject({}, "BT /F1 24 Tf 72 700 Td (Second page secret) Tj ET"),
            streamObject("/Type /Metadata /Subtype /XML", xmp),
            "<< /Type /Annot /Subtype /Text /Rect [400 600 424 624] /Contents (Note on page two) /NM (note-1) /P 10 0 R >>",
            "<< /Type /Annot /Subtype /Redact /Rect [72 690 300 730] /NM (mark-1) /P 10 0 R >>",
            "<< /Title (Contract) /Author (Ursula Author) >>",
        },
        "/Info 15 0 R"));
}

} // namespace

QByteArray signedPDF()
{
    // Built on the first call, which runs openssl; later calls return the same bytes. If building
    // throws, the static stays uninitialised and the next call tries again.
    static const QByteArray pdf = makeSignedPDF();
    return pdf;
}

QByteArray signedPDFWithContent()
{
    static const QByteArray pdf = makeSignedPDFWithContent();
    return pdf;
}

QString textOfSignedRevision(const QString& path, qint64 signedLength, const QString& folder)
{
    // The cut file always has the same name, so a second call with the same folder overwrites the
    // first.
    const QString cut = QDir(folder).filePath(QStringLiteral("signed-revision.pdf"));
    // Keeping only the first signedLength bytes drops anything appended to the file after signing.
    writeFile(cut, readFile(path).left(signedLength));
    return runTool(QStringLiteral("pdftotext"), {cut, QStringLiteral("-")});
}

QString pdfsigReport(const QString& path)
{
    return runTool(QStringLiteral("pdfsig"), {path});
}

bool pdfsigFindsEverySignatureValid(const QString& path)
{
    const QString report = pdfsigReport(path);
    // Works on the report's text alone: each signature contributes one field-name line.
    const int signatures = report.count(QStringLiteral("Signature Field Name:"));
    // True only if there is at least one signature, every one has a valid line, and every one has
    // a range that starts at byte 0. A file with no signatures gives false.
    return signatures > 0 && report.count(QStringLiteral("Signature Validation: Signature is Valid.")) == signatures
        && report.count(QStringLiteral("Signed Ranges: [0 - ")) == signatures;
}

} // namespace trelk::test
