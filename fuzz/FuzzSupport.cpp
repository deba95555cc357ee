/*
 * Runs a just-opened document through the calls the program makes on one, and aborts the process
 * when a result breaks a rule the layer keeps. Each call goes through step, so a PDFError ends
 * only that call and the next one still runs. check prints the broken rule and aborts, which the
 * fuzzer records as a crash. The work is bounded on large inputs: at most three pages are
 * exercised, 16 annotations read per page, and the search runs only on documents of 20 pages or
 * fewer.
 */
#include "FuzzSupport.h"

#include "PDF/PDFError.h"

#include <cstdlib>
#include <cstdio>

namespace trelk::fuzz {

void step(const std::function<void()>& body)
{
    try {
        body();
    } catch (const PDFError&) {
    }
}

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "invariant failed: %s\n", what);
        std::abort();
    }
}

void exercisePage(PDFPage page)
{
    step([&] { (void)page.boundsForBox(PDFDisplayBox::cropBox); });
    step([&] { (void)page.displaySize(); });
    // A negative rotation such as -90 also passes, since -90 % 90 is 0.
    step([&] { check(page.rotation() % 90 == 0, "rotation is a multiple of 90"); });
    // Small budgets: a huge media box must fail cleanly, not allocate gigabytes.
    step([&] {
        // The budget is in pixels, so the check lets a null image through; a 1000 by 2000 result
        // passes at exactly 2,000,000, while 2000 by 1001 aborts.
        const QImage image = page.render(0.25, true, 2'000'000);
        check(image.isNull() || image.width() * static_cast<qint64>(image.height()) <= 2'000'000, "render budget");
    });
    step([&] { (void)page.thumbnail(QSize(64, 64)); });
    step([&] { (void)page.string(); });
    step([&] { (void)page.selectionForRect(page.boundsForBox()); });
    step([&] {
        const QRectF bounds = page.boundsForBox();
        (void)page.selectionFromPoint(bounds.topLeft(), bounds.bottomRight());
    });
    step([&] {
        int count = 0;
        for (PDFAnnotation& annotation : page.annotations()) {
            // Reading stops after the 16th annotation, so an input with thousands of them does not
            // eat the run.
            if (++count > 16)
                break;
            (void)annotation.type();
            (void)annotation.bounds();
            (void)annotation.contents();
            (void)annotation.color();
            (void)annotation.interiorColor();
            (void)annotation.userName();
            (void)annotation.uniqueName();
            (void)annotation.fontName();
            (void)annotation.borderWidth();
            (void)annotation.inkPaths();
            (void)annotation.quadrilateralPoints();
            (void)annotation.startPoint();
            (void)annotation.endPoint();
            (void)annotation.iconName();
            (void)annotation.hasCustomAppearance();
        }
    });
}

} // namespace

void exerciseDocument(PDFDocument& document)
{
    // A locked document must report no pages; an empty password is tried, which opens files with
    // an owner password only, and the rest is skipped if it fails.
    if (document.isLocked()) {
        check(document.pageCount() == 0, "a locked document shows no pages");
        if (!document.unlock(QString()))
            return;
    }
    step([&] { (void)document.documentAttributes(); });
    step([&] { (void)document.outlineRoot(); });
    step([&] { (void)document.hasXMPMetadata(); });
    (void)document.majorVersion();
    (void)document.allowsCopying();
    const int count = document.pageCount();
    check(count >= 0, "page count");
    for (int index = 0; index < std::min(count, 3); ++index) {
        const PDFPage page = document.pageAtIndex(index);
        if (page) {
            check(page.index() == index, "page index round trip");
            exercisePage(page);
        }
    }
    // Searching is limited to small documents because it reads every page's text.
    if (count <= 20)
        step([&] { (void)document.findString(QStringLiteral("a")); });
    step([&] {
        const QByteArray saved = document.dataRepresentation();
        // An empty save gives nothing to reopen, so it is not treated as a failure.
        if (saved.isEmpty())
            return;
        auto reopened = PDFDocument::fromData(saved);
        // The null check aborts first, so the page count below is never read through a null
        // pointer.
        check(reopened != nullptr, "the saved form opens again");
        check(reopened->pageCount() == count, "the saved form keeps every page");
    });
}

} // namespace trelk::fuzz
