/*
 * Builds text PDFs with known line positions through drawnPDF, and gives bands in page space that
 * cover chosen lines. Both use the same layout constants, so the bands match the drawn text. The
 * file also makes a folder unwritable for the life of an object. It wraps qpdf, pdftotext and
 * pdfinfo, run through runTool, to check files that tests write.
 */
#include "Support/TestDocuments.h"

#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace trelk::TestDocuments {

namespace {

// Shared by textPDF and linesBand; changing a value moves both the text and the bands.
constexpr double topMargin = 72;
constexpr double lineSpacing = 28;
constexpr double leftMargin = 72;
constexpr double fontPixelSize = 14;

// Baseline of a line, from the top of the page.
double baselineFromTop(int lineIndex)
{
    return topMargin + lineSpacing * lineIndex;
}

} // namespace

QByteArray textPDF(const std::vector<QStringList>& pages, const QSizeF& pageSize)
{
    return test::drawnPDF(pageSize, [&](QPainter& painter, QPdfWriter& writer) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(static_cast<int>(fontPixelSize));
        painter.setFont(font);
        // Metrics on the writer's 72-dpi device, so advances are in points, like the painter's
        // coordinates.
        const QFontMetricsF metrics(font, &writer);
        for (size_t pageIndex = 0; pageIndex < pages.size(); ++pageIndex) {
            if (pageIndex > 0)
                writer.newPage();
            const QStringList& lines = pages[pageIndex];
            for (int line = 0; line < lines.size(); ++line) {
                // Word by word: Qt's PDF output maps the space glyph back to a tab, while a gap
                // between words is read as a plain space by every extractor.
                double x = leftMargin;
                for (const QString& word : lines[line].split(QLatin1Char(' '))) {
                    painter.drawText(QPointF(x, baselineFromTop(line)), word);
                    // Advancing by the word plus a space leaves a space-wide gap; each extra space
                    // in a run gives an empty word that still moves x by one space.
                    x += metrics.horizontalAdvance(word + QLatin1Char(' '));
                }
            }
        }
    });
}

std::shared_ptr<PDFDocument> textDocument(const std::vector<QStringList>& pages, const QSizeF& pageSize)
{
    return PDFDocument::fromData(textPDF(pages, pageSize));
}

std::shared_ptr<PDFDocument> numberedDocument(int pageCount, const QSizeF& pageSize)
{
    std::vector<QStringList> pages;
    for (int i = 1; i <= pageCount; ++i)
        pages.push_back({QStringLiteral("Page %1").arg(i)});
    return textDocument(pages, pageSize);
}

QRectF lineBand(int lineIndex, const QSizeF& pageSize)
{
    return linesBand(lineIndex, lineIndex, pageSize);
}

QRectF linesBand(int first, int last, const QSizeF& pageSize)
{
    // The middle of a line sits about a third of the font size above its baseline.
    const double topY = pageSize.height() - baselineFromTop(first) + fontPixelSize / 3 + 1;
    // The bottom is 2 points under the top for a single line, keeping the band thin; a later
    // `last` extends it 28 points down per line.
    const double bottomY = pageSize.height() - baselineFromTop(last) + fontPixelSize / 3 - 1;
    // Runs from 10 points left of the text margin to 36 points short of the page's right edge.
    return QRectF(QPointF(leftMargin - 10, bottomY), QPointF(pageSize.width() - 36, topY));
}

namespace {

bool canCreateFileIn(const QString& folder)
{
    // Probes by creating and then removing a hidden file; only whether the open succeeds counts.
    QFile probe(folder + QStringLiteral("/.probe"));
    if (!probe.open(QIODevice::WriteOnly))
        return false;
    probe.close();
    probe.remove();
    return true;
}

// What `chattr +i` / `-i` does, without starting a process: forking while the program's background
// threads run is more than ThreadSanitizer can follow.
bool setImmutable(const QString& folder, bool immutable)
{
    // The attribute ioctls need a descriptor on the folder itself; O_DIRECTORY makes the open fail
    // for anything that is not a directory.
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        // Only the immutable bit changes; the other attribute flags just read are written back as
        // they were.
        flags = immutable ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // Setting or clearing the flag needs privilege; without it the call fails and false is
        // returned.
        done = ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(descriptor);
    return done;
}

} // namespace

UnwritableFolder::UnwritableFolder(const QString& path) : m_path(path)
{
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                                    | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther);
    // The immutable attribute is tried only when permissions alone did not stop file creation, as
    // for a superuser. m_immutable records whether it has to be cleared.
    if (canCreateFileIn(path))
        m_immutable = setImmutable(path, true);
    // Checked again after both steps, so isUnwritable() reports the actual outcome.
    m_unwritable = !canCreateFileIn(path);
}

UnwritableFolder::~UnwritableFolder()
{
    // The attribute is cleared first because, while it is set, it also blocks the permission
    // change below.
    if (m_immutable)
        setImmutable(m_path, false);
    // Sets owner read, write and execute only, whatever the folder's permissions were before.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool qpdfCheckPasses(const QString& path, const QString& password)
{
    QStringList arguments{QStringLiteral("--check")};
    // An empty password adds no option.
    if (!password.isEmpty())
        arguments.append(QStringLiteral("--password=") + password);
    arguments.append(path);
    int exitCode = -1;
    // qpdf's output is ignored; only its exit status decides.
    test::runTool(QStringLiteral("qpdf"), arguments, &exitCode);
    return exitCode == 0;
}

QString extractedText(const QString& path)
{
    // simplified() trims the text and collapses every run of whitespace, page breaks included,
    // into a single space.
    return test::runTool(QStringLiteral("pdftotext"), {path, QStringLiteral("-")}).simplified();
}

std::vector<int> pageRotations(const QString& path)
{
    // Asking for pages 1 to 9999 makes pdfinfo print per-page lines for every page of any shorter
    // document.
    const QString output = test::runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                                   QStringLiteral("9999"), path});
    std::vector<int> rotations;
    // The multiline option lets ^ match at each line start; per-page lines other than rotation do
    // not match.
    static const QRegularExpression rotation(QStringLiteral("^Page\\s+\\d+\\s+rot:\\s+(\\d+)"), QRegularExpression::MultilineOption);
    for (auto it = rotation.globalMatch(output); it.hasNext();)
        rotations.push_back(it.next().captured(1).toInt());
    return rotations;
}

} // namespace trelk::TestDocuments
