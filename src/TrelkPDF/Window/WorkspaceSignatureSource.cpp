/*
 * Gives the canvas a signature image from the workspace's vault, falling back to the vault's first
 * item when none is chosen. Asking for a signature opens the vault sheet.
 */
#include "Window/WorkspaceSignatureSource.h"

#include "Models/SignatureVaultStore.h"
#include "Workspace/AppWorkspaceState.h"

namespace trelk {

WorkspaceSignatureSource::WorkspaceSignatureSource(AppWorkspaceState* workspace, QObject* parent)
    : SignatureSource(parent), m_workspace(workspace)
{
}

std::optional<SignatureSource::Signature> WorkspaceSignatureSource::signatureToPlace(const std::optional<SignatureItem>& chosen) const
{
    SignatureVaultStore* vault = m_workspace ? m_workspace->signatureVault() : nullptr;
    if (!vault)
        return std::nullopt;
    std::optional<SignatureItem> item = chosen;
    // No signature is returned when nothing is chosen and the vault is empty, or when the item's
    // image is missing or null.
    if (!item && !vault->items().isEmpty())
        item = vault->items().first();
    if (!item)
        return std::nullopt;
    const std::optional<QImage> image = vault->image(*item);
    if (!image || image->isNull())
        return std::nullopt;
    return Signature{*item, *image};
}

void WorkspaceSignatureSource::askForSignature()
{
    if (m_workspace)
        m_workspace->setShowSignatureVault(true);
}

} // namespace trelk
