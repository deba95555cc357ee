/*
 * Supplies the case list and raw values of SignatureKind that fromRawValue uses to read the
 * manifest; the array order is the order the cases are listed.
 */
#include "Models/SignatureKind.h"

#include <array>

namespace trelk {

namespace {

constexpr std::array<SignatureKind, 2> kindCases{SignatureKind::signature, SignatureKind::initials};

} // namespace

template <>
std::span<const SignatureKind> allCases<SignatureKind>()
{
    return kindCases;
}

QString rawValue(SignatureKind kind)
{
    switch (kind) {
    case SignatureKind::signature:
        return QStringLiteral("Signature");
    case SignatureKind::initials:
        return QStringLiteral("Initials");
    }
    return {};
}

} // namespace trelk
