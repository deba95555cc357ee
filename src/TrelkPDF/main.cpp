#include "App/TrelkPDFApp.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    return trelk::TrelkPDFApp::run(application);
}
