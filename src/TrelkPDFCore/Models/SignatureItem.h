#pragma once

#include "Models/SignatureKind.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUuid>

#include <optional>

namespace trelk {

// One saved signature or set of initials, as listed in the vault and stored in its manifest.
// The identity never changes; the other fields may.
class SignatureItem {
public:
    // An empty item (null id), for containers and variants that need a default value.
    SignatureItem() = default;
    SignatureItem(const QUuid& id, const QString& name, SignatureKind kind, const QString& imageFileName,
                  const QDateTime& createdAt);

    QUuid id() const { return m_id; }

    QString name() const { return m_name; }
    void setName(const QString& name) { m_name = name; }

    SignatureKind kind() const { return m_kind; }
    void setKind(SignatureKind kind) { m_kind = kind; }

    // File name of the PNG image inside the vault folder.
    QString imageFileName() const { return m_imageFileName; }
    void setImageFileName(const QString& fileName) { m_imageFileName = fileName; }

    // Kept to the millisecond, the precision of the manifest's time stamps as written here.
    QDateTime createdAt() const { return m_createdAt; }
    void setCreatedAt(const QDateTime& createdAt) { m_createdAt = createdAt; }

    bool operator==(const SignatureItem& other) const = default;

    // The manifest form: exactly "id" (upper-case UUID), "name", "kind", "imageFileName" and "createdAt"
    // (seconds since 1 January 2001 00:00:00 UTC).
    QJsonObject toJson() const;
    // Needs all five keys with values of the right type; extra keys are ignored.
    static std::optional<SignatureItem> fromJson(const QJsonValue& value);

    // The UUID in its canonical upper-case 8-4-4-4-12 form, as used in the manifest and image names.
    static QString uuidString(const QUuid& id);
    static double secondsSinceReferenceDate(const QDateTime& dateTime);
    static std::optional<QDateTime> dateFromSecondsSinceReferenceDate(double seconds);

private:
    QUuid m_id;
    QString m_name;
    SignatureKind m_kind = SignatureKind::signature;
    QString m_imageFileName;
    QDateTime m_createdAt;
};

} // namespace trelk
