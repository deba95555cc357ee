/*
 * Provides form-field test files and a reader of field values. choiceFormPDF writes a one-page
 * AcroForm by hand through assemblePDF, libreOfficeFormPDF loads a stored fixture, and
 * qpdfFieldValues asks qpdf for a file's form as JSON and flattens each field to a name and a
 * value string. Tests can compare the values qpdf reads back against what the application wrote.
 */
#include "Support/FormPDFs.h"

#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace trelk::test {

// The seven widgets are objects 4 to 9 and 11, listed identically in /Fields and the page's
// /Annots. Object 10 is the Helvetica font that /DR names Helv. The widgets differ in their /Ff
// flags and /Opt forms, "approval" is a signature field, and "months" has no /V. `rotation` is
// written straight into the page's /Rotate.
QByteArray choiceFormPDF(int rotation)
{
    return assemblePDF({
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 11 0 R] /DA (/Helv 0 Tf 0 g)"
        " /DR << /Font << /Helv 10 0 R >> >> >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Rotate " + QByteArray::number(rotation)
            + " /Annots [4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 11 0 R] /Resources << >> >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131072 /T (country) /Rect [100 600 300 620] /P 3 0 R /F 4"
        " /DA (/Helv 12 Tf 0 g) /Opt [[(us) (United States)] [(fr) (France)] [(de) (Germany)]] /V (us) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 393216 /T (city) /Rect [100 560 300 580] /P 3 0 R /F 4"
        " /DA (/Helv 12 Tf 0 g) /Opt [(Oslo) (Bergen)] /V (Oslo) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 2097152 /T (colours) /Rect [100 400 300 480] /P 3 0 R /F 4"
        " /DA (/Helv 12 Tf 0 g) /MK << /BG [1 1 1] >> /Opt [(Red) (Green) (Blue) (Cyan)] /V [(Green)] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /T (size) /Rect [350 400 500 440] /P 3 0 R /F 4"
        " /DA (/Helv 12 Tf 0 g) /Opt [[(s) (Small)] [(l) (Large)]] /V (s) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /Ff 131073 /T (locked) /Rect [100 300 300 320] /P 3 0 R /F 4"
        " /DA (/Helv 12 Tf 0 g) /Opt [(A) (B)] /V (A) >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /T (approval) /Rect [100 200 300 250] /P 3 0 R /F 4 >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>",
        "<< /Type /Annot /Subtype /Widget /FT /Ch /T (months) /Rect [350 300 500 340] /P 3 0 R /F 4 /DA (/Helv 12 Tf 0 g)"
        " /Opt [(Jan) (Feb) (Mar) (Apr) (May) (Jun) (Jul) (Aug) (Sep) (Oct) (Nov) (Dec)] >>",
    });
}

QByteArray libreOfficeFormPDF()
{
    // TRELK_TEST_FIXTURES is joined to the file name as a string literal. If the file cannot be
    // opened, an empty array is returned.
    QFile file(QStringLiteral(TRELK_TEST_FIXTURES "/libreoffice-form.pdf"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Each field's "fullname" maps to its value. A string value loses a "u:" prefix, an array is
// joined with '|' (for example, ["u:Red", "u:Blue"] gives "Red|Blue"), and any other value gives
// an empty string. If the JSON has no fields, the map is empty. A repeated fullname keeps the last
// value.
std::map<QString, QString> qpdfFieldValues(const QString& path)
{
    const QString json = runTool(QStringLiteral("qpdf"), {QStringLiteral("--json"), QStringLiteral("--json-key=acroform"), path});
    // Text strings come as "u:text", names as "/Name".
    const auto text = [](const QJsonValue& value) {
        QString result = value.toString();
        return result.startsWith(QLatin1String("u:")) ? result.mid(2) : result;
    };
    std::map<QString, QString> values;
    const QJsonArray fields = QJsonDocument::fromJson(json.toUtf8()).object().value("acroform").toObject().value("fields").toArray();
    for (const QJsonValue& field : fields) {
        const QJsonObject object = field.toObject();
        const QJsonValue value = object.value("value");
        QString shown;
        if (value.isArray()) {
            QStringList items;
            for (const QJsonValue& item : value.toArray())
                items.append(text(item));
            shown = items.join(QLatin1Char('|'));
        } else if (value.isString()) {
            shown = text(value);
        }
        values[object.value("fullname").toString()] = shown;
    }
    return values;
}

} // namespace trelk::test
