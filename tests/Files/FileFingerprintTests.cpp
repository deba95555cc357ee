// A file's fingerprint tells another program's change by the bytes, not by the times: a touched file
// or one copied back unchanged is the same file, a file rewritten in place with its old times is not.

#include "Files/FileFingerprint.h"

#include "Support/OutsideChanges.h"
#include "Support/TestPDFs.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace trelk;
using namespace trelk::test;

namespace {

using Change = FileFingerprint::Change;

FileFingerprint::Change expectedChange(OutsideChange change)
{
    if (change == OutsideChange::remove)
        return Change::removed;
    return changesBytes(change) ? Change::contents : Change::none;
}

} // namespace

TEST(FileFingerprint, TellsAChangeByTheBytes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("file.pdf"));
    const QByteArray original = paddedPDF(4, 1 << 20);
    for (const OutsideChangeCase& c : outsideChanges()) {
        writeFile(path, original);
        // Both ways of knowing what the file held: read from it, and given (the bytes a document was
        // read from).
        std::optional<FileFingerprint> read = FileFingerprint::of(path);
        ASSERT_TRUE(read) << c.name;
        FileFingerprint given(FileStamp::ofPath(path), [&] { return ContentDigest::of(original); });
        EXPECT_EQ(read->changeAt(path), Change::none) << c.name;
        EXPECT_EQ(given.changeAt(path), Change::none) << c.name;

        applyOutsideChange(c.change, path);

        EXPECT_EQ(read->changeAt(path), expectedChange(c.change)) << c.name;
        EXPECT_EQ(given.changeAt(path), expectedChange(c.change)) << c.name;
    }
}

TEST(FileFingerprint, TheSameBytesUnderANewStampAreNotWorkedOutAgain)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("file.pdf")), paddedPDF(4, 1 << 20));
    int digests = 0;
    FileFingerprint fingerprint(FileStamp::ofPath(path), [&] {
        ++digests;
        return ContentDigest::of(readFile(path));
    });
    EXPECT_EQ(fingerprint.changeAt(path), Change::none);
    EXPECT_EQ(digests, 0) << "the stamps match";

    // The same bytes under another name, renamed into place: another file with the same bytes.
    replaceFile(path, readFile(path));
    EXPECT_EQ(fingerprint.changeAt(path), Change::none);
    EXPECT_EQ(digests, 1);
    applyOutsideChange(OutsideChange::touch, path);
    EXPECT_EQ(fingerprint.changeAt(path), Change::none);
    EXPECT_EQ(digests, 1);

    // Bytes that cannot be known are taken for changed ones.
    FileFingerprint unknown(std::nullopt, [] { return QByteArray(); });
    EXPECT_EQ(unknown.changeAt(path), Change::contents);
}
