/*
 * Checks SignatureItem's JSON form. toJson writes exactly five keys, and fromJson reads them back
 * into an equal item. Decoding fails unless every key is present with the right type and format.
 * sampleItem fixes every field, so the expected JSON can be compared literally: the id goes out
 * upper case without braces, and createdAt as seconds since a reference epoch. The last test
 * changes one field at a time to show that equality covers each field.
 */
#include "Models/SignatureItem.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "Support/QtPrinters.h"

namespace trelk {
namespace {

SignatureItem sampleItem()
{
    // The id is given lower case with braces, and the time carries milliseconds, so the tests also
    // show how the id is normalised and that the milliseconds survive.
    return SignatureItem(QUuid::fromString(QStringLiteral("{3f2504e0-4f89-41d3-9a0c-0305e82c3301}")),
                         QStringLiteral("Ada L."), SignatureKind::initials,
                         QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301.png"),
                         QDateTime::fromMSecsSinceEpoch(1700000000123LL, Qt::UTC));
}

QJsonObject sampleJson()
{
    return sampleItem().toJson();
}

TEST(SignatureItem, EncodesExactlyTheFiveKeys)
{
    const QJsonObject json = sampleJson();
    QStringList keys = json.keys();
    keys.sort();
    EXPECT_EQ(keys, (QStringList{"createdAt", "id", "imageFileName", "kind", "name"}));
    // Written without braces and in upper case, whatever form the QUuid was parsed from.
    EXPECT_EQ(json.value("id").toString(), QStringLiteral("3F2504E0-4F89-41D3-9A0C-0305E82C3301"));
    EXPECT_EQ(json.value("kind").toString(), QStringLiteral("Initials"));
    EXPECT_EQ(json.value("name").toString(), QStringLiteral("Ada L."));
    ASSERT_TRUE(json.value("createdAt").isDouble());
    // 2023-11-14T22:13:20.123Z is 721692800.123 s after 2001-01-01T00:00:00Z.
    EXPECT_DOUBLE_EQ(json.value("createdAt").toDouble(), 721692800.123);
}

TEST(SignatureItem, RoundTripIsEqual)
{
    const SignatureItem item = sampleItem();
    // The round trip goes through compact JSON text, so the fractional seconds of createdAt must
    // survive printing and parsing as a double.
    const QByteArray bytes = QJsonDocument(item.toJson()).toJson(QJsonDocument::Compact);
    const std::optional<SignatureItem> decoded = SignatureItem::fromJson(QJsonDocument::fromJson(bytes).object());
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(*decoded, item);

    // An empty name and the current time must round-trip as well; no fixed value is involved.
    const SignatureItem now(QUuid::createUuid(), QString(), SignatureKind::signature, QStringLiteral("a.png"),
                            QDateTime::currentDateTimeUtc());
    EXPECT_EQ(SignatureItem::fromJson(now.toJson()), now);
}

TEST(SignatureItem, DecodingNeedsAllKeysWithTheirTypes)
{
    // An undefined value removes the key; any other value adds it or overwrites the sample's
    // value.
    const auto with = [](const QString& key, const QJsonValue& value) {
        QJsonObject json = sampleJson();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        return json;
    };
    // The format rules this table pins: integer and negative dates decode, but 1e300 does not. A
    // lower-case id decodes but a braced one fails, and kind must match a raw value exactly. Null
    // counts as a wrong type, and unknown extra keys are ignored.
    const struct {
        const char* what;
        QJsonObject json;
        bool decodes;
    } table[] = {
        {"complete", sampleJson(), true},
        {"extra key", with("colour", "red"), true},
        {"integer date", with("createdAt", 0), true},
        {"negative date", with("createdAt", -86400.5), true},
        {"lower-case id", with("id", "3f2504e0-4f89-41d3-9a0c-0305e82c3301"), true},
        {"no createdAt", with("createdAt", QJsonValue::Undefined), false},
        {"no id", with("id", QJsonValue::Undefined), false},
        {"no name", with("name", QJsonValue::Undefined), false},
        {"no kind", with("kind", QJsonValue::Undefined), false},
        {"no imageFileName", with("imageFileName", QJsonValue::Undefined), false},
        {"unknown kind", with("kind", "Stamp"), false},
        {"kind in lower case", with("kind", "signature"), false},
        {"date as text", with("createdAt", "2023-11-14"), false},
        {"absurd date", with("createdAt", 1e300), false},
        {"name as number", with("name", 5), false},
        {"file name null", with("imageFileName", QJsonValue::Null), false},
        {"id not a UUID", with("id", "not-a-uuid"), false},
        {"id with braces", with("id", "{3F2504E0-4F89-41D3-9A0C-0305E82C3301}"), false},
    };
    for (const auto& entry : table)
        EXPECT_EQ(SignatureItem::fromJson(entry.json).has_value(), entry.decodes) << entry.what;
    // fromJson takes a QJsonValue, and any value that is not an object, such as an array or a
    // number, gives no item.
    EXPECT_FALSE(SignatureItem::fromJson(QJsonValue(QJsonArray{})).has_value());
    EXPECT_FALSE(SignatureItem::fromJson(QJsonValue(42)).has_value());
}

TEST(SignatureItem, EqualityLooksAtEveryField)
{
    const SignatureItem item = sampleItem();
    SignatureItem other = item;
    EXPECT_EQ(other, item);
    other.setName(QStringLiteral("Other"));
    EXPECT_NE(other, item);
    other = item;
    other.setKind(SignatureKind::signature);
    EXPECT_NE(other, item);
    other = item;
    other.setImageFileName(QStringLiteral("x.png"));
    EXPECT_NE(other, item);
    other = item;
    // A one-millisecond shift must make the items unequal, so dates are compared at millisecond
    // resolution.
    other.setCreatedAt(item.createdAt().addMSecs(1));
    EXPECT_NE(other, item);
}

} // namespace
} // namespace trelk
