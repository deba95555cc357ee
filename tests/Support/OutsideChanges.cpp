/*
 * Builds test PDFs padded with random bytes and performs, through direct POSIX calls, the changes
 * another program could make to such a file while it is open. Those changes are new times,
 * appended bytes, truncation, a same-size rewrite, deletion or replacement. outsideChanges lists
 * the cases for data-driven tests, changesBytes tells which leave the content alone, and
 * applyOutsideChange performs one of them. The rewrite needs a paddedPDF with a page 3 and
 * otherwise only reports to stderr. NoRoomForCopies points XDG_CACHE_HOME and TMPDIR at a path
 * that does not exist for as long as it lives, and puts the earlier values back when destroyed.
 */
#include "Support/OutsideChanges.h"

#include "Support/HandMadePDF.h"
#include "Support/TestPDFs.h"

#include <QFile>

#include <cstdio>
#include <cstring>
#include <map>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace trelk::test {

namespace {

const QByteArray& randomBytes(qint64 size)
{
    // Shared across calls and only ever grown; each growth regenerates from the same fixed seed,
    // so a larger request keeps the bytes smaller ones already saw at its start.
    static QByteArray bytes;
    if (bytes.size() < size) {
        bytes.resize(size);
        std::mt19937_64 generator(20261217);
        // Fills whole 8-byte words only, with one 64-bit draw per word.
        for (qsizetype i = 0; i + 8 <= bytes.size(); i += 8) {
            const quint64 value = generator();
            std::memcpy(bytes.data() + i, &value, 8);
        }
    }
    return bytes;
}

int openForWriting(const QString& path, int flags)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC | flags);
    if (descriptor < 0)
        std::perror("open for writing");
    return descriptor;
}

// Objects come in the order their references assume: 1 catalog, 2 page tree, 3 font, 4 the padding
// stream, then for page n the page at 5 + 2(n - 1) and its content at 6 + 2(n - 1). For example,
// page 3 is object 9 and its content is object 10.
QByteArray assemblePaddedPDF(int pageCount, qint64 minimumSize)
{
    std::vector<QByteArray> objects;
    QByteArray kids;
    for (int page = 1; page <= pageCount; ++page)
        kids += QByteArray::number(5 + 2 * (page - 1)) + " 0 R ";
    objects.push_back("<< /Type /Catalog /Pages 2 0 R /Padding 4 0 R >>");
    objects.push_back("<< /Type /Pages /Count " + QByteArray::number(pageCount) + " /Kids [" + kids + "] >>");
    objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // A negative minimumSize is clamped to 0, giving an empty padding stream; left() trims the
    // shared buffer to exactly the size asked for.
    objects.push_back(streamObject({}, randomBytes(std::max<qint64>(minimumSize, 0)).left(std::max<qint64>(minimumSize, 0))));
    for (int page = 1; page <= pageCount; ++page) {
        // Each channel is the page number times its own factor, modulo 100, taken as a fraction:
        // page 3 gives 0.11 0.83 0.49.
        const QByteArray colour = QByteArray::number((page * 37 % 100) / 100.0) + " " + QByteArray::number((page * 61 % 100) / 100.0)
                                  + " " + QByteArray::number((page * 83 % 100) / 100.0);
        const QByteArray content = "q " + colour + " rg 72 200 468 400 re f Q BT /F1 64 Tf 0 g 150 420 Td (Page "
                                   + QByteArray::number(page) + ") Tj ET";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents "
                          + QByteArray::number(6 + 2 * (page - 1)) + " 0 R >>");
        objects.push_back(streamObject({}, content));
    }
    return assemblePDF(objects);
}

} // namespace

QByteArray paddedPDF(int pageCount, qint64 minimumSize)
{
    // Keeps one assembled file per (pageCount, minimumSize) pair, built on the first request; an
    // empty entry means the file is not built yet.
    static std::map<std::pair<int, qint64>, QByteArray> made;
    QByteArray& pdf = made[{pageCount, minimumSize}];
    if (pdf.isEmpty())
        pdf = assemblePaddedPDF(pageCount, minimumSize);
    return pdf;
}

std::vector<OutsideChangeCase> outsideChanges()
{
    return {{"Touch", OutsideChange::touch},         {"Append", OutsideChange::append},
            {"Truncate", OutsideChange::truncate},   {"RewriteInPlace", OutsideChange::rewriteInPlace},
            {"Delete", OutsideChange::remove},       {"RenameOver", OutsideChange::renameOver}};
}

bool changesBytes(OutsideChange change)
{
    // Only touch leaves the bytes as they were.
    return change != OutsideChange::touch;
}

void applyOutsideChange(OutsideChange change, const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    switch (change) {
    case OutsideChange::touch: {
        // A second later, as a clock would have it: a time of its own, whatever the file system's
        // resolution.
        struct stat status {};
        ::stat(name.constData(), &status);
        // Both times become the old whole second plus one, with no nanoseconds, so a file stamped
        // at 10.7 s reads 11.0 s afterwards.
        const struct timespec times[2] = {{status.st_atim.tv_sec + 1, 0}, {status.st_mtim.tv_sec + 1, 0}};
        ::utimensat(AT_FDCWD, name.constData(), times, 0);
        break;
    }
    case OutsideChange::append: {
        // O_APPEND writes at the current end of the file, keeping every earlier byte.
        const int descriptor = openForWriting(path, O_APPEND);
        const QByteArray more("\n% appended by another program\n");
        (void)!::write(descriptor, more.constData(), static_cast<size_t>(more.size()));
        ::close(descriptor);
        break;
    }
    case OutsideChange::truncate: {
        struct stat status {};
        ::stat(name.constData(), &status);
        ::truncate(name.constData(), status.st_size / 2);
        break;
    }
    case OutsideChange::rewriteInPlace: {
        struct stat status {};
        ::stat(name.constData(), &status);
        QByteArray bytes = readFile(path);
        // The last match is taken because the pages follow the padding. The closing parenthesis
        // stops "(Page 30)" from matching, and the replacement is also 8 bytes, so the file size
        // stays the same.
        const qsizetype at = bytes.lastIndexOf("(Page 3)");
        if (at < 0) {
            std::fprintf(stderr, "no page 3 to rewrite in %s\n", name.constData());
            break;
        }
        bytes.replace(at, 8, "(Evil 3)");
        // Without O_TRUNC the same file is overwritten from offset 0. The times saved before the
        // write are then set back, so only the content shows the change.
        const int descriptor = openForWriting(path, 0);
        (void)!::pwrite(descriptor, bytes.constData(), static_cast<size_t>(bytes.size()), 0);
        ::close(descriptor);
        const struct timespec times[2] = {status.st_atim, status.st_mtim};
        ::utimensat(AT_FDCWD, name.constData(), times, 0);
        break;
    }
    case OutsideChange::remove:
        ::unlink(name.constData());
        break;
    case OutsideChange::renameOver:
        replaceFile(path, makeTextPDF({{QStringLiteral("Theirs")}}));
        break;
    }
}

namespace {

std::optional<QByteArray> environmentVariable(const char* name)
{
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

} // namespace

NoRoomForCopies::NoRoomForCopies() : m_cache(environmentVariable("XDG_CACHE_HOME")), m_temporary(environmentVariable("TMPDIR"))
{
    // The temporary folder exists for the object's whole life, but "missing" inside it is never
    // created; m_folder is ready here because the constructor body runs after every member is
    // built.
    const QByteArray missing = QFile::encodeName(m_folder.filePath(QStringLiteral("missing")));
    qputenv("XDG_CACHE_HOME", missing);
    qputenv("TMPDIR", missing);
}

NoRoomForCopies::~NoRoomForCopies()
{
    // A variable that was set gets its old value back, and one that was unset is unset again
    // rather than left empty.
    for (const auto& [name, value] : {std::pair{"XDG_CACHE_HOME", m_cache}, std::pair{"TMPDIR", m_temporary}}) {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
}

} // namespace trelk::test
