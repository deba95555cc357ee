#include <QApplication>
#include <gtest/gtest.h>

// Widgets and fonts need an application object; tests run on the offscreen platform.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("TrelkPDFTests"));
    QApplication::setApplicationName(QStringLiteral("TrelkPDFTests"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
