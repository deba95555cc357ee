#ifdef TRELK_TESTS_WITH_VIEWS
#include "Views/Motion.h"
#endif

#include <QApplication>
#include <gtest/gtest.h>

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
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
