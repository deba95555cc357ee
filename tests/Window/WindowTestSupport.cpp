#include "Window/WindowTestSupport.h"

#include "App/TrelkPDFApp.h"

#include <QApplication>
#include <QTest>

namespace trelk::test {

void useProgramLook()
{
    static const bool configured = [] {
        const QString organization = QApplication::organizationName();
        const QString name = QApplication::applicationName();
        TrelkPDFApp::configure(*qApp);
        // Settings of the tests stay apart from the program's.
        QApplication::setOrganizationName(organization);
        QApplication::setApplicationName(name);
        return true;
    }();
    Q_UNUSED(configured);
}

WindowFixture::WindowFixture()
{
    useProgramLook();
    window = std::make_unique<TrelkPDFMainWindow>(workspace.workspace.get());
}

WindowFixture::~WindowFixture()
{
    window.reset();
}

void WindowFixture::show()
{
    window->show();
    QTest::qWaitForWindowExposed(window.get());
    QApplication::processEvents();
}

} // namespace trelk::test
