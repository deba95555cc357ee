// A kept file reads the bytes it was opened with, whatever another program does to the file, by a
// clone, a lease or a copy; a copy is of one version of the file; and when nothing can keep the bytes
// the loss is told, never hidden.

#include "Files/StableFile.h"

#include "Files/FileAccess.h"
#include "Support/OutsideChanges.h"
#include "Support/TestPDFs.h"

#include <QFile>
#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

using namespace trelk;
using namespace trelk::test;

namespace {

using Keeping = StableFile::Keeping;

// Reads the whole kept file with positioned reads, at the offset of what is done so far. A read of
// zero or less returns a text that cannot equal the file's bytes, so the test fails instead of
// looping.
QByteArray readAllKept(const StableFile& file)
{
    QByteArray bytes(file.size(), Qt::Uninitialized);
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 count = file.read(bytes.data() + done, bytes.size() - done, done);
        if (count <= 0)
            return QByteArray("read failed");
        done += count;
    }
    return bytes;
}

// Opens an existing file for writing without creating it; an empty path or a failure gives -1.
int openForWriting(const QString& path)
{
    return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
}

// Another program that has the file open for writing while it is kept: no lease can be had then.
struct HeldForWriting {
    // With an empty path the open fails and nothing is held, which is how the cases without a
    // writer use this.
    explicit HeldForWriting(const QString& path) : descriptor(openForWriting(path)) {}
    ~HeldForWriting() { close(); }
    void close()
    {
        if (descriptor >= 0)
            ::close(descriptor);
        // Set to -1 so that the destructor does not close a descriptor already closed, which by
        // then may belong to something else.
        descriptor = -1;
    }
    int descriptor = -1;
};

// Whether another program holds the file open for writing while it is kept.
enum class Writers { none, oneHoldsTheFile };

struct KeptCase {
    OutsideChangeCase change;
    Writers writers;
};

void PrintTo(const KeptCase& c, std::ostream* out)
{
    *out << c.change.name << (c.writers == Writers::none ? "" : "WhileHeldForWriting");
}

class AKeptFile : public ::testing::TestWithParam<KeptCase> {};

// Every outside change, once with no writer and once with one, so the list is twice the size of
// outsideChanges().
std::vector<KeptCase> keptCases()
{
    std::vector<KeptCase> cases;
    for (Writers writers : {Writers::none, Writers::oneHoldsTheFile}) {
        for (const OutsideChangeCase& change : outsideChanges())
            cases.push_back({change, writers});
    }
    return cases;
}

} // namespace

TEST_P(AKeptFile, ReadsTheBytesItWasOpenedWithWhateverAnotherProgramDoes)
{
    const KeptCase& c = GetParam();
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("file.pdf")), paddedPDF(4, 3 << 20));
    const QByteArray original = readFile(path);

    HeldForWriting other(c.writers == Writers::oneHoldsTheFile ? path : QString());
    const std::shared_ptr<StableFile> file = StableFile::open(path);
    // Keeps the bytes, with no progress callback.
    file->keep(nullptr);
    // The cheapest way that works: a clone where the file system makes one; else a lease, unless
    // another program writes the file, which a copy then keeps from.
    if (c.writers == Writers::none)
        EXPECT_THAT(file->keeping(), ::testing::AnyOf(Keeping::clone, Keeping::lease));
    else
        EXPECT_THAT(file->keeping(), ::testing::AnyOf(Keeping::clone, Keeping::copy));
    // The writer lets go once the way of keeping is chosen, so it does not stand in the way of the
    // change below.
    other.close();
    EXPECT_EQ(file->size(), original.size());
    char head[8] = {};
    // The first 8 bytes read in full before the change.
    ASSERT_EQ(file->read(head, sizeof head, 0), qint64(sizeof head));

    applyOutsideChange(c.change.change, path);

    // The other program's change is made (its writer did not wait for ever), and changes nothing here.
    if (c.change.change == OutsideChange::remove)
        EXPECT_FALSE(QFile::exists(path));
    else
        EXPECT_EQ(readFile(path) != original, changesBytes(c.change.change));
    // An empty loss reason means nothing was lost.
    EXPECT_TRUE(file->lossReason().isEmpty()) << file->lossReason().toStdString();
    EXPECT_TRUE(readAllKept(*file) == original);
}

// Names each instance from PrintTo: the change's name, with a suffix when a writer held the file.
INSTANTIATE_TEST_SUITE_P(StableFile, AKeptFile, ::testing::ValuesIn(keptCases()), [](const auto& info) {
    std::ostringstream name;
    PrintTo(info.param, &name);
    return name.str();
});

TEST(StableFile, ReadersOnOtherThreadsSeeOnlyTheOpenedBytesWhileAWriterTakesTheFile)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("file.pdf")), paddedPDF(4, 24 << 20));
    const QByteArray original = readFile(path);
    const std::shared_ptr<StableFile> file = StableFile::open(path);
    file->keep(nullptr);

    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&, reader] {
            QByteArray buffer(64 * 1024, Qt::Uninitialized);
            // Each reader starts 4 KiB further in than the last and steps by 3 MiB plus 4 KiB,
            // wrapping at the file's size. Reads from the four threads therefore spread over the
            // 24 MiB until done is set.
            for (qint64 offset = reader * 4096; !done.load(); offset = (offset + 3 * 1024 * 1024 + 4096) % original.size()) {
                const qint64 count = file->read(buffer.data(), buffer.size(), offset);
                // A failed read is a mismatch, and so is any byte that differs from the original
                // at the same offset. A short read near the end is compared over its own length.
                if (count < 0 || QByteArrayView(buffer.constData(), count) != QByteArrayView(original).sliced(offset, count))
                    mismatches.fetch_add(1);
                reads.fetch_add(1);
            }
        });
    }
    // Waits for 100 reads, so the readers are busy before the file changes.
    while (reads.load() < 100)
        std::this_thread::yield();
    applyOutsideChange(OutsideChange::rewriteInPlace, path);
    applyOutsideChange(OutsideChange::truncate, path);
    const int readsBefore = reads.load();
    // Waits for another 100 reads after both changes, so reads run against the rewritten,
    // truncated file.
    while (reads.load() < readsBefore + 100)
        std::this_thread::yield();
    done.store(true);
    for (std::thread& reader : readers)
        reader.join();

    EXPECT_EQ(mismatches.load(), 0);
    // The file on disk did change, so the matching reads above come from what was kept.
    EXPECT_NE(readFile(path), original);
    EXPECT_TRUE(readAllKept(*file) == original);
}

TEST(StableFile, ACopyIsOfOneVersionOfTheFile)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("file.pdf")), paddedPDF(4, 20 << 20));
    // A writer holds the file throughout, so no lease can be had.
    HeldForWriting other(path);

    // Written into once while it is copied: the copy is made again, of the new version.
    const std::shared_ptr<StableFile> once = StableFile::open(path);
    int copies = 0;
    // The callback gets a byte count and returns whether to go on. Its first call writes into the
    // file through the other descriptor.
    once->keep([&](qint64) {
        if (copies++ == 0)
            (void)!::pwrite(other.descriptor, "Theirs", 6, 100);
        return true;
    });
    if (once->keeping() == Keeping::clone)
        GTEST_SKIP() << "the file system clones files: nothing is copied";
    ASSERT_EQ(once->keeping(), Keeping::copy);
    // The copy matches the file as it is after the write, and its stamp is the file's current
    // stamp.
    EXPECT_TRUE(readAllKept(*once) == readFile(path));
    EXPECT_EQ(once->stamp(), FileStamp::ofPath(path));

    // Written into all the time: nothing is opened.
    const std::shared_ptr<StableFile> always = StableFile::open(path);
    try {
        // Each call writes the count copied so far, so the file changes on every pass and no
        // version is ever copied whole.
        always->keep([&](qint64 copied) {
            (void)!::pwrite(other.descriptor, &copied, sizeof copied, 200);
            return true;
        });
        ADD_FAILURE() << "kept a file that kept changing";
    } catch (const FileAccessError& error) {
        EXPECT_EQ(error.errorDescription(),
                  QStringLiteral("Another program kept writing into the file while it was read. Open it again when that program is done."));
    }
}

TEST(StableFile, AFileReadWholeIsOneVersionOfIt)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("file.pdf")), paddedPDF(4, 4 << 20));
    HeldForWriting other(path);
    const std::shared_ptr<StableFile> file = StableFile::open(path);
    int reads = 0;
    const QByteArray bytes = file->readWhole([&](qint64) {
        if (reads++ == 0)
            (void)!::pwrite(other.descriptor, "Theirs", 6, 100);
        return true;
    });
    // More than one callback shows that the reading was done again after the write.
    EXPECT_GT(reads, 1);
    EXPECT_TRUE(bytes == readFile(path));
    EXPECT_EQ(file->stamp(), FileStamp::ofPath(path));
}

TEST(StableFile, StoppingACopyOrAReadingEndsIt)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("file.pdf")), paddedPDF(4, 20 << 20));
    HeldForWriting other(path);
    // A callback that asks to stop at its first call.
    const auto stopAtOnce = [](qint64) { return false; };
    const std::shared_ptr<StableFile> file = StableFile::open(path);
    // readWhole and keep are tried in turn on the same file.
    for (const auto& run : std::vector<std::function<void()>>{[&] { file->readWhole(stopAtOnce); }, [&] { file->keep(stopAtOnce); }}) {
        try {
            run();
            // Returning without an error is accepted only when the file is kept by a clone.
            if (file->keeping() != Keeping::clone)
                ADD_FAILURE() << "not stopped";
        } catch (const FileAccessError& error) {
            EXPECT_EQ(error.errorDescription(), QStringLiteral("Reading the file was stopped."));
        }
    }
}

TEST(StableFile, WhenNoCopyCanBeMadeTheLossIsTold)
{
    QTemporaryDir folder;
    const QString path = writeFile(folder.filePath(QStringLiteral("file.pdf")), paddedPDF(4, 3 << 20));
    const QByteArray original = readFile(path);
    // Held for the whole loop.
    const NoRoomForCopies noRoom;
    for (Writers writers : {Writers::none, Writers::oneHoldsTheFile}) {
        // Written again on each pass, since the append below changes it.
        writeFile(path, original);
        HeldForWriting other(writers == Writers::oneHoldsTheFile ? path : QString());
        const std::shared_ptr<StableFile> file = StableFile::open(path);
        file->keep(nullptr);
        if (file->keeping() == Keeping::clone)
            GTEST_SKIP() << "the file system clones files in their own folder";
        // Kept by a lease that finds no room when the writer comes, or not kept at all.
        EXPECT_EQ(file->keeping(), writers == Writers::none ? Keeping::lease : Keeping::watched);
        other.close();
        EXPECT_TRUE(readAllKept(*file) == original);
        EXPECT_TRUE(file->lossReason().isEmpty());

        applyOutsideChange(OutsideChange::append, path);

        char byte = 0;
        // After the change, a read fails with EIO instead of giving changed bytes, and lossReason
        // says why.
        EXPECT_EQ(file->read(&byte, 1, 0), -1);
        EXPECT_EQ(errno, EIO);
        EXPECT_THAT(file->lossReason().toStdString(),
                    ::testing::StartsWith("Another program changed the file while it was open, and its bytes could not be kept (there was no room"));
    }
}
