/*
 * Writes numbered objects into a PDF with a classic cross-reference table: assemblePDF records
 * each object's byte offset as it appends it, then lists those offsets and points startxref at the
 * table.
 */
#include "Support/HandMadePDF.h"

namespace trelk::test {

QByteArray assemblePDF(const std::vector<QByteArray>& objects, const QByteArray& extraTrailerEntries)
{
    QByteArray pdf("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
    std::vector<qsizetype> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += QByteArray::number(static_cast<qulonglong>(i + 1)) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Entry 0 is the free head of the list, so /Size is one more than the object count, e.g. 3 for
    // two objects.
    pdf += "xref\n0 " + QByteArray::number(static_cast<qulonglong>(objects.size() + 1)) + "\n0000000000 65535 f \n";
    for (qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(static_cast<qulonglong>(objects.size() + 1)) + " /Root 1 0 R "
           + extraTrailerEntries + " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray streamObject(const QByteArray& dictionaryEntries, const QByteArray& data)
{
    return "<< " + dictionaryEntries + " /Length " + QByteArray::number(data.size()) + " >>\nstream\n" + data
           + "\nendstream";
}

} // namespace trelk::test
