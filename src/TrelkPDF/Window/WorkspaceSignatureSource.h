#pragma once

#include "Views/SignatureSource.h"

#include <QPointer>

namespace trelk {

class AppWorkspaceState;

// The canvas's signatures from the workspace's vault; asking for one shows the vault sheet.
class WorkspaceSignatureSource : public SignatureSource {
    Q_OBJECT

public:
    explicit WorkspaceSignatureSource(AppWorkspaceState* workspace, QObject* parent = nullptr);

    std::optional<Signature> signatureToPlace(const std::optional<SignatureItem>& chosen) const override;
    void askForSignature() override;

private:
    QPointer<AppWorkspaceState> m_workspace;
};

} // namespace trelk
