#pragma once

#include "Models/SignatureItem.h"

#include <QImage>
#include <QObject>

#include <optional>

namespace trelk {

// Where the canvas gets the signatures it places. The window hands one in, so that the page views
// know nothing of where signatures are kept or how the user is asked for one.
class SignatureSource : public QObject {
    Q_OBJECT

public:
    struct Signature {
        SignatureItem item;
        QImage image;
    };

    using QObject::QObject;

    // `chosen` when given, else the first saved signature, with its picture; nullopt when there is
    // none or its picture cannot be read.
    virtual std::optional<Signature> signatureToPlace(const std::optional<SignatureItem>& chosen) const = 0;
    // Lets the user make or choose a signature (shows the vault).
    virtual void askForSignature() = 0;
};

} // namespace trelk
