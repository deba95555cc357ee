#pragma once

// Files that other programs change while the program has them open.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <optional>
#include <vector>

namespace trelk::test {

// A PDF of `pageCount` pages, each showing "Page <n>" in large type over a box of a colour of its
// own, padded to at least `minimumSize` bytes by one stream of random bytes (which no compression
// shrinks) that the catalog refers to. The padding comes before the pages, so that the pages'
// contents lie past it in the file and are read only when a page is shown. Quick to make: the same
// padding serves every call.
QByteArray paddedPDF(int pageCount, qint64 minimumSize);

// What another program does to a file, with the system calls it would make.
enum class OutsideChange {
    // Only its times change (`touch`).
    touch,
    // Bytes appended (`>>`).
    append,
    // Cut to half its size.
    truncate,
    // Rewritten in place with the same size, one page's text changed ("Page 3" becomes "Evil 3"), and
    // its modification time set back to what it was.
    rewriteInPlace,
    // Deleted.
    remove,
    // Another document written beside it and renamed over it, as editors save.
    renameOver,
};

struct OutsideChangeCase {
    const char* name;
    OutsideChange change;
};

// Every change, in the order above.
std::vector<OutsideChangeCase> outsideChanges();
// Whether the bytes at the path differ afterwards (a touch leaves them as they were).
bool changesBytes(OutsideChange change);
// Does `change` to the file at `path`, which holds a paddedPDF() of at least 3 pages.
void applyOutsideChange(OutsideChange change, const QString& path);

// While it lives, the folders where the program copies files it keeps (the user's cache and the
// temporary folder) are gone: no copy can be made.
class NoRoomForCopies {
public:
    NoRoomForCopies();
    ~NoRoomForCopies();
    NoRoomForCopies(const NoRoomForCopies&) = delete;
    NoRoomForCopies& operator=(const NoRoomForCopies&) = delete;

private:
    std::optional<QByteArray> m_cache;
    std::optional<QByteArray> m_temporary;
    QTemporaryDir m_folder;
};

} // namespace trelk::test
