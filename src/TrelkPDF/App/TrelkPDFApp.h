#pragma once

#include <QStringList>

class QApplication;

namespace trelk {

// The program's start: the application's look (light Fusion palette and Breeze icons whatever
// the desktop's theme), one program per user, the workspace, the window and the event loop.
namespace TrelkPDFApp {

// Sets the application's names, style, light palette and icon theme.
void configure(QApplication& application);
// The files named on the command line, as absolute paths in order (file: URLs included; options
// and anything else left out).
QStringList filesFromArguments(const QStringList& arguments);
// Hands the files to a program already running, or configures the application, shows the
// window and runs the event loop; the exit code.
int run(QApplication& application);

// When the environment names a file here, the program writes its state into it (App/StateReporter.h),
// for tests that drive the real binary.
inline constexpr char stateReportVariable[] = "TRELKPDF_STATE_REPORT";

} // namespace TrelkPDFApp

} // namespace trelk
