#ifdef TRELK_TESTS_WITH_VIEWS
#include "Views/Motion.h"
#endif

#include <QApplication>
#include <QSemaphore>
#include <QThreadPool>
#include <gtest/gtest.h>

#ifdef TRELK_TSAN_SUPPRESSIONS
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();

namespace {

// Qt scales and converts images on its global thread pool, whose threads run Qt code only and take
// their work and hand back its buffers under Qt's futex-based locks, which ThreadSanitizer cannot
// see (Qt is not built with it): every access on them looks raced. Those threads are made at the
// start, kept to the end, and left out; the program's own threads stay checked, their calls into
// Qt included.
struct LeftOutUntilTheThreadEnds {
    bool leftOut = false;
    // Before the sanitizer's own end of the thread, which fails a thread that ends left out.
    ~LeftOutUntilTheThreadEnds()
    {
        if (leftOut)
            __tsan_ignore_thread_end();
    }
};
thread_local LeftOutUntilTheThreadEnds poolThreadLeftOut;

void leaveQtsPoolThreadsOut()
{
    static QSemaphore started;
    static QSemaphore release;
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int threads = pool->maxThreadCount();
    // Each task holds its thread until all have started, so that each thread takes one.
    for (int i = 0; i < threads; ++i) {
        pool->start([] {
            poolThreadLeftOut.leftOut = true;
            __tsan_ignore_thread_begin();
            started.release();
            release.acquire();
        });
    }
    started.acquire(threads);
    release.release(threads);
}

} // namespace
#endif

// Widgets and fonts need an application object; tests run on the offscreen platform.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TrelkPDFTests"));
    QApplication::setApplicationName(QStringLiteral("TrelkPDFTests"));
#ifdef TRELK_TESTS_WITH_VIEWS
    // Transitions only show changes already made: tests see every change at its end at once.
    trelk::Motion::setEnabled(false);
#endif
#ifdef TRELK_TSAN_SUPPRESSIONS
    leaveQtsPoolThreadsOut();
#endif
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
