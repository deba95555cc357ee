#pragma once

#include <QByteArray>
#include <QString>

#include <map>

namespace trelk::test {

// One letter page of choice and signature fields (page space, y up):
// - "country": combo box (100, 600)-(300, 620), entries us/"United States", fr/"France",
//   de/"Germany", value "us", 12-point text;
// - "city": editable combo box (100, 560)-(300, 580), entries Oslo and Bergen, value "Oslo";
// - "colours": multiple-selection list box (100, 400)-(300, 480) on white, 12-point rows of Red,
//   Green, Blue and Cyan from the top edge, Green chosen;
// - "size": one-choice list box (350, 400)-(500, 440), entries s/"Small" and l/"Large", "s" chosen;
// - "locked": read-only combo box (100, 300)-(300, 320), entries A and B, value "A";
// - "approval": unsigned signature field (100, 200)-(300, 250);
// - "months": one-choice list box (350, 300)-(500, 340) of the twelve months ("Jan"...), two rows
//   high, nothing chosen.
// With `rotation` the page is shown turned by that many degrees.
QByteArray choiceFormPDF(int rotation = 0);

// A form made by LibreOffice Writer (tests/Fixtures/make-libreoffice-form.py): text field
// "fullname", check box "subscribe", radio buttons "size" (small, large), editable combo box
// "city", multiple-selection list box "fruit" and drop-down list "colour".
QByteArray libreOfficeFormPDF();

// Field name to value as qpdf reads a saved file: text strings as they are, names with their slash
// ("/Yes"), arrays as their items joined by "|".
std::map<QString, QString> qpdfFieldValues(const QString& path);

} // namespace trelk::test
