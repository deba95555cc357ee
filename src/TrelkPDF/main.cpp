#include "App/TrelkPDFApp.h"

#include <QApplication>

#include <malloc.h>

int main(int argc, char** argv)
{
    // Page images and decoded scans are blocks of megabytes. glibc maps such blocks and returns them
    // to the system when freed, but after the first one is freed it raises that threshold and keeps
    // later ones in its heaps, where freed space stays with the process: a fixed threshold keeps
    // the program's memory at what its caches hold.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    QApplication application(argc, argv);
    return trelk::TrelkPDFApp::run(application);
}
