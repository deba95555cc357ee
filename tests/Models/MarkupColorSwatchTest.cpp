/*
 * Checks MarkupColorSwatch's two fixed tables, highlight and ink, row by row against expected ids,
 * names and RGB components. It also checks a swatch's value semantics. expectTable holds the
 * shared rules: same length and order, non-empty ids and names unique within the table, components
 * kept as given, and color() reproducing them as an opaque QColor. The other tests require each
 * table accessor to return the same object on every call. They also require equality and qHash to
 * agree, with negative zero counting as equal.
 */
#include "Models/MarkupColorSwatch.h"

#include <QSet>

#include <gtest/gtest.h>

#include "Support/QtPrinters.h"

namespace trelk {
namespace {

// A null id or name leaves that value unchecked, but expectTable still requires it to be
// non-empty.
struct SwatchRow {
    const char* id; // null where the id is ours to choose
    const char* name;
    double red, green, blue;
};

void expectTable(const QList<MarkupColorSwatch>& swatches, const std::vector<SwatchRow>& rows)
{
    // Stops the test before indexing when the lengths differ, so a shorter table cannot be read
    // past its end.
    ASSERT_EQ(swatches.size(), qsizetype(rows.size()));
    QSet<QString> ids;
    for (size_t index = 0; index < rows.size(); ++index) {
        const MarkupColorSwatch& swatch = swatches.at(qsizetype(index));
        const SwatchRow& row = rows[index];
        if (row.id) {
            EXPECT_EQ(swatch.id, QString::fromLatin1(row.id));
        }
        if (row.name) {
            EXPECT_EQ(swatch.name, QString::fromLatin1(row.name));
        }
        // Holds for every row, including those whose id or name is left unchecked.
        EXPECT_FALSE(swatch.id.isEmpty());
        EXPECT_FALSE(swatch.name.isEmpty());
        EXPECT_DOUBLE_EQ(swatch.red, row.red);
        EXPECT_DOUBLE_EQ(swatch.green, row.green);
        EXPECT_DOUBLE_EQ(swatch.blue, row.blue);
        // QColor keeps its components at lower precision than a double, so color() is compared
        // with a 1e-4 tolerance while the raw fields must match exactly.
        const QColor color = swatch.color();
        EXPECT_NEAR(color.redF(), row.red, 1e-4);
        EXPECT_NEAR(color.greenF(), row.green, 1e-4);
        EXPECT_NEAR(color.blueF(), row.blue, 1e-4);
        EXPECT_EQ(color.alpha(), 255);
        ids.insert(swatch.id);
    }
    // The set size equals the row count only if no two rows share an id.
    EXPECT_EQ(ids.size(), qsizetype(rows.size())) << "ids are unique within a table";
}

TEST(MarkupColorSwatch, HighlightTable)
{
    expectTable(MarkupColorSwatch::highlightSwatches(), {
                                                            {"sunGold", "Sunlit Gold", 0.97, 0.84, 0.38},
                                                            {"sage", "Sage Leaf", 0.64, 0.87, 0.72},
                                                            {"coral", nullptr, 0.96, 0.69, 0.66},
                                                            {"apricot", "Warm Apricot", 0.98, 0.80, 0.56},
                                                            {"lavender", "Soft Lilac", 0.84, 0.76, 0.93},
                                                        });
}

TEST(MarkupColorSwatch, InkTable)
{
    expectTable(MarkupColorSwatch::inkSwatches(), {
                                                      {nullptr, nullptr, 0.12, 0.11, 0.10},
                                                      {"crimson", "Crimson Red", 0.75, 0.21, 0.17},
                                                      {"gold", "Brushed Gold", 0.72, 0.52, 0.18},
                                                      {"forest", nullptr, 0.18, 0.44, 0.30},
                                                      {nullptr, "Espresso", 0.38, 0.25, 0.16},
                                                  });
}

TEST(MarkupColorSwatch, TablesAreBuiltOnce)
{
    // The same address on two calls means the table is built once and returned by reference.
    EXPECT_EQ(&MarkupColorSwatch::inkSwatches(), &MarkupColorSwatch::inkSwatches());
    EXPECT_EQ(&MarkupColorSwatch::highlightSwatches(), &MarkupColorSwatch::highlightSwatches());
}

TEST(MarkupColorSwatch, EqualityAndHashing)
{
    const MarkupColorSwatch base{QStringLiteral("x"), QStringLiteral("Name"), 0.0, 0.5, 1.0};
    MarkupColorSwatch renamed = base;
    renamed.name = QStringLiteral("Other");
    EXPECT_NE(base, renamed);

    MarkupColorSwatch negativeZero = base;
    negativeZero.red = -0.0;
    // -0.0 compares equal to 0.0 as a double, so the swatches are equal, and the hash must treat
    // both zeros alike to keep equal values hashing equal.
    EXPECT_EQ(base, negativeZero);
    EXPECT_EQ(qHash(base), qHash(negativeZero));

    // Out-of-range components are kept as given.
    const MarkupColorSwatch wild{QStringLiteral("w"), QStringLiteral("Wild"), 1.5, -0.2, 0.3};
    EXPECT_DOUBLE_EQ(wild.red, 1.5);
    EXPECT_DOUBLE_EQ(wild.green, -0.2);

    // Three inserts leave two entries: negativeZero collapses into base, and renamed stays apart
    // because the name takes part in equality.
    QSet<MarkupColorSwatch> set{base, negativeZero, renamed};
    EXPECT_EQ(set.size(), 2);
}

} // namespace
} // namespace trelk
