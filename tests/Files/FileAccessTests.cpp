// Writing over a file: a failure names its cause and leaves the file as it was, and a file with
// other names keeps them.

#include "Files/FileAccess.h"
#include "Support/TestPDFs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace trelk;
using namespace trelk::test;

namespace {

// A small file system of its own (a tmpfs) mounted on a temporary folder while it exists; only the
// administrator may mount one.
class ScratchFileSystem {
public:
    explicit ScratchFileSystem(const QByteArray& size)
    {
        m_mounted = ::geteuid() == 0
                    && ::mount("tmpfs", QFile::encodeName(m_folder.path()).constData(), "tmpfs", 0, ("size=" + size).constData()) == 0;
    }
    ~ScratchFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_folder.path()).constData(), MNT_DETACH);
    }
    ScratchFileSystem(const ScratchFileSystem&) = delete;
    ScratchFileSystem& operator=(const ScratchFileSystem&) = delete;

    bool isMounted() const { return m_mounted; }
    QString path(const QString& name) const { return m_folder.filePath(name); }
    QStringList names() const { return QDir(m_folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    bool makeReadOnly() const
    {
        return ::mount(nullptr, QFile::encodeName(m_folder.path()).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};

struct stat statusOf(const QString& path)
{
    struct stat status {};
    ::lstat(QFile::encodeName(path).constData(), &status);
    return status;
}

QString writeFailure(const QString& path, const QByteArray& bytes, FileAccess::OtherLinks links = FileAccess::OtherLinks::keep)
{
    try {
        FileAccess::replaceContents(path, bytes, links);
    } catch (const FileAccessError& error) {
        return error.errorDescription();
    }
    return {};
}

// A file system that refuses the write, and what the user is told.
struct FailureCase {
    const char* name;
    QByteArray size;
    // Prepares the file system once `file` is on it; false when that is not possible here.
    std::function<bool(const ScratchFileSystem&, const QString& file)> prepare;
    // Gives the file a second name first.
    bool linked;
    qsizetype newSize;
    QString cause;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class WritingOnAFileSystemThatRefuses : public ::testing::TestWithParam<FailureCase> {};

} // namespace

TEST_P(WritingOnAFileSystemThatRefuses, NamesTheCauseAndLeavesTheFileAsItWas)
{
    const FailureCase& c = GetParam();
    ScratchFileSystem disk(c.size);
    if (!disk.isMounted())
        GTEST_SKIP() << "mounting a small file system needs the administrator";
    const QString file = writeFile(disk.path(QStringLiteral("doc.pdf")), QByteArray(8 * 1024, 'o'));
    const QString otherName = disk.path(QStringLiteral("doc-link.pdf"));
    if (c.linked) {
        ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(otherName).constData()), 0);
    }
    const QStringList before = disk.names();
    ASSERT_TRUE(c.prepare(disk, file));

    EXPECT_EQ(writeFailure(file, QByteArray(c.newSize, 'n')), c.cause);
    EXPECT_EQ(readFile(file), QByteArray(8 * 1024, 'o'));
    if (c.linked) {
        EXPECT_EQ(readFile(otherName), QByteArray(8 * 1024, 'o'));
    }
    // No temporary file is left behind.
    EXPECT_EQ(disk.names(), before);
}

INSTANTIATE_TEST_SUITE_P(
    FileAccess, WritingOnAFileSystemThatRefuses,
    ::testing::Values(FailureCase{"FullDisk", "64k", [](const ScratchFileSystem&, const QString&) { return true; }, false, 200 * 1024,
                                  QStringLiteral("The disk is full.")},
                      FailureCase{"ReadOnlyFileSystem", "64k", [](const ScratchFileSystem& disk, const QString&) { return disk.makeReadOnly(); },
                                  false, 1024, QStringLiteral("The file system is read-only.")},
                      // Room for the complete copy beside the file, but not for the file to grow as well.
                      FailureCase{"LinkedFileOnANearlyFullDisk", "64k", [](const ScratchFileSystem&, const QString&) { return true; }, true,
                                  40 * 1024, QStringLiteral("The disk is full.")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FileAccess, AFileWithOtherNamesKeepsThemAndItsPermissions)
{
    QTemporaryDir folder;
    const QString file = writeFile(folder.filePath(QStringLiteral("doc.pdf")), QByteArray("old content, longer than the new"));
    const QString otherName = folder.filePath(QStringLiteral("elsewhere.pdf"));
    ASSERT_EQ(::link(QFile::encodeName(file).constData(), QFile::encodeName(otherName).constData()), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    const ino_t identity = statusOf(file).st_ino;

    FileAccess::replaceContents(file, "new content");
    EXPECT_EQ(readFile(otherName), QByteArray("new content"));
    EXPECT_EQ(statusOf(file).st_ino, identity);
    EXPECT_EQ(statusOf(otherName).st_ino, identity);
    EXPECT_EQ(statusOf(file).st_mode & 07777, 0640u);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

    // Asked to, the name gets a file of its own.
    FileAccess::replaceContents(file, "newer content", FileAccess::OtherLinks::leave);
    EXPECT_EQ(readFile(file), QByteArray("newer content"));
    EXPECT_EQ(readFile(otherName), QByteArray("new content"));
    EXPECT_NE(statusOf(file).st_ino, identity);
}

TEST(FileAccess, ASymbolicLinkStaysALinkToTheFileWritten)
{
    QTemporaryDir folder;
    const QString file = writeFile(folder.filePath(QStringLiteral("doc.pdf")), QByteArray("old"));
    const QString link = folder.filePath(QStringLiteral("shortcut.pdf"));
    ASSERT_TRUE(QFile::link(file, link));

    FileAccess::replaceContents(link, "new");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(readFile(file), QByteArray("new"));
}
