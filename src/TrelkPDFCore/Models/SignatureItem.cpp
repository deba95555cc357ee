/*
 * Converts a vault record to and from its JSON manifest form and keeps its fields. toJson writes
 * the id as upper-case UUID text, the kind as its raw value and the creation time as seconds since
 * 1 January 2001 UTC. fromJson first checks every field's JSON type, then parses the id, kind and
 * date, and refuses the whole record when any one of them fails. The two static date helpers
 * convert between that seconds value and a UTC QDateTime, to the millisecond.
 */
#include "Models/SignatureItem.h"

#include <cmath>

namespace trelk {

namespace {

// 1 January 2001 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 referenceDateMSecs = 978307200000LL;
// Far beyond any real date, and small enough that the millisecond count cannot overflow.
constexpr double maximumSeconds = 1.0e13;

const QString idKey = QStringLiteral("id");
const QString nameKey = QStringLiteral("name");
const QString kindKey = QStringLiteral("kind");
const QString imageFileNameKey = QStringLiteral("imageFileName");
const QString createdAtKey = QStringLiteral("createdAt");

std::optional<QUuid> uuidFromString(const QString& text)
{
    static const QString nilUuid = QStringLiteral("00000000-0000-0000-0000-000000000000");
    // Only the 36-character 8-4-4-4-12 form is accepted, so braced or shortened ids are refused. A
    // null result from QUuid::fromString means a parse failure unless the text really is the nil
    // id.
    if (text.size() != 36)
        return std::nullopt;
    const QUuid uuid = QUuid::fromString(text);
    if (uuid.isNull() && text != nilUuid)
        return std::nullopt;
    return uuid;
}

} // namespace

SignatureItem::SignatureItem(const QUuid& id, const QString& name, SignatureKind kind,
                             const QString& imageFileName, const QDateTime& createdAt)
    : m_id(id), m_name(name), m_kind(kind), m_imageFileName(imageFileName), m_createdAt(createdAt)
{
}

QString SignatureItem::uuidString(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

double SignatureItem::secondsSinceReferenceDate(const QDateTime& dateTime)
{
    // One second after the reference date gives (978307201000 - 978307200000) / 1000 = 1.0;
    // earlier dates give negative seconds.
    return double(dateTime.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

std::optional<QDateTime> SignatureItem::dateFromSecondsSinceReferenceDate(double seconds)
{
    // NaN, infinities and magnitudes over 1e13 seconds are refused before multiplying, so the
    // product stays near 1e16 milliseconds and fits in qint64.
    if (!std::isfinite(seconds) || std::abs(seconds) > maximumSeconds)
        return std::nullopt;
    // llround takes the nearest whole millisecond, absorbing binary error such as 0.001 * 1000
    // landing just off 1.
    const qint64 msecs = std::llround(seconds * 1000.0) + referenceDateMSecs;
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
}

QJsonObject SignatureItem::toJson() const
{
    return QJsonObject{
        {idKey, uuidString(m_id)},
        {nameKey, m_name},
        {kindKey, rawValue(m_kind)},
        {imageFileNameKey, m_imageFileName},
        {createdAtKey, secondsSinceReferenceDate(m_createdAt)},
    };
}

std::optional<SignatureItem> SignatureItem::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue id = object.value(idKey);
    const QJsonValue name = object.value(nameKey);
    const QJsonValue kind = object.value(kindKey);
    const QJsonValue imageFileName = object.value(imageFileNameKey);
    const QJsonValue createdAt = object.value(createdAtKey);
    // Values of the wrong type, such as a numeric id or a text date, fail here before any parsing.
    if (!id.isString() || !name.isString() || !kind.isString() || !imageFileName.isString()
        || !createdAt.isDouble())
        return std::nullopt;

    const std::optional<QUuid> uuid = uuidFromString(id.toString());
    const std::optional<SignatureKind> signatureKind = fromRawValue<SignatureKind>(kind.toString());
    const std::optional<QDateTime> date = dateFromSecondsSinceReferenceDate(createdAt.toDouble());
    // One bad field drops the whole record; loadManifest then keeps its old list and marks the
    // manifest to be set aside.
    if (!uuid || !signatureKind || !date)
        return std::nullopt;
    return SignatureItem(*uuid, name.toString(), *signatureKind, imageFileName.toString(), *date);
}

} // namespace trelk
