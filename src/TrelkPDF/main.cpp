#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    QTextStream(stdout) << "TrelkPDF: the document core is built; the main window is not there yet.\n";
    return 0;
}
