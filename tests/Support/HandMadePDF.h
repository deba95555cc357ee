#pragma once

#include <QByteArray>
#include <vector>

namespace trelk::test {

// A PDF written object by object, for files that no well-behaved writer makes. objects[i] is the
// body of object i + 1 (without "obj"/"endobj"); object 1 is the catalog. The cross-reference
// table is correct unless the caller damages the result.
QByteArray assemblePDF(const std::vector<QByteArray>& objects, const QByteArray& extraTrailerEntries = {});

// A stream object body with a correct /Length.
QByteArray streamObject(const QByteArray& dictionaryEntries, const QByteArray& data);

} // namespace trelk::test
