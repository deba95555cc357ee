#pragma once

class QApplication;

namespace trelk {

// The program's start: the application's look (light Fusion palette and Breeze icons whatever
// the desktop's theme), the workspace, the window and the event loop.
namespace TrelkPDFApp {

// Sets the application's names, style, light palette and icon theme.
void configure(QApplication& application);
// Configures the application, shows the window and runs the event loop; the exit code.
int run(QApplication& application);

} // namespace TrelkPDFApp

} // namespace trelk
