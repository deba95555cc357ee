#include "App/TrelkPDFApp.h"

#include "Theme/TrelkTheme.h"
#include "Window/TrelkPDFMainWindow.h"
#include "Workspace/AppWorkspaceState.h"
#include "Workspace/FileDialogWorkspacePanels.h"
#include "Workspace/UnsavedChangesQuestion.h"

#include <QApplication>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>

namespace trelk::TrelkPDFApp {

void configure(QApplication& application)
{
    QApplication::setApplicationName(QStringLiteral("TrelkPDF"));
    QApplication::setOrganizationName(QStringLiteral("TrelkPDF"));
    QApplication::setApplicationDisplayName(QStringLiteral("TrelkPDF"));
    QApplication::setDesktopFileName(QStringLiteral("trelkpdf"));
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The light look whatever the desktop's colour scheme.
    QPalette palette = application.style()->standardPalette();
    palette.setColor(QPalette::Window, TrelkTheme::alabasterCanvas());
    palette.setColor(QPalette::WindowText, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::Base, TrelkTheme::paperWhite());
    palette.setColor(QPalette::AlternateBase, TrelkTheme::ivorySurface());
    palette.setColor(QPalette::Text, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::Button, TrelkTheme::paperWhite());
    palette.setColor(QPalette::ButtonText, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::ToolTipBase, TrelkTheme::paperWhite());
    palette.setColor(QPalette::ToolTipText, TrelkTheme::charcoalInk());
    palette.setColor(QPalette::Highlight, TrelkTheme::brushedGold());
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, TrelkTheme::burnishedGold());
    palette.setColor(QPalette::PlaceholderText, TrelkTheme::subtleInk());
    palette.setColor(QPalette::Disabled, QPalette::Text, TrelkTheme::subtleInk());
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, TrelkTheme::subtleInk());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, TrelkTheme::subtleInk());
    QApplication::setPalette(palette);
    QIcon::setThemeName(QStringLiteral("breeze"));
}

int run(QApplication& application)
{
    configure(application);
    AppWorkspaceState* workspace = AppWorkspaceState::shared();
    TrelkPDFMainWindow window(workspace);
    workspace->setPanels(std::make_unique<FileDialogWorkspacePanels>(&window));
    workspace->setUnsavedChangesQuestion(std::make_unique<MessageBoxUnsavedChangesQuestion>(&window));
    window.show();
    return application.exec();
}

} // namespace trelk::TrelkPDFApp
