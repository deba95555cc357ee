#pragma once

#include "Models/RawValueEnum.h"

#include <QString>

namespace trelk {

// Whether a saved image is a full signature or initials. Stored in the vault manifest as its raw value.
enum class SignatureKind {
    signature,
    initials,
};

template <>
std::span<const SignatureKind> allCases<SignatureKind>();

// "Signature" or "Initials"; also the default name of an unnamed vault item.
QString rawValue(SignatureKind kind);

} // namespace trelk
