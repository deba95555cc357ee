/*
 * Checks SystemLibrary against the system zlib. A function resolved by name must work. A missing
 * library or a missing symbol must leave the pointer null, clear isComplete and name what is
 * missing in failure().
 */
#include "Engine/SystemLibrary.h"

#include <zlib.h>

#include <gtest/gtest.h>

using namespace trelk;

TEST(SystemLibrary, GivesTheFunctionsOfALibraryOpenedByName)
{
    SystemLibrary zlib("libz.so.1");
    decltype(::zlibVersion)* version = nullptr;
    zlib.resolve(version, "zlibVersion");
    ASSERT_NE(version, nullptr) << zlib.failure().toStdString();
    EXPECT_TRUE(zlib.isComplete());
    // Comparing with ZLIB_VERSION from the header shows the resolved function really is the
    // library's own.
    EXPECT_STREQ(version(), ZLIB_VERSION);
}

// What is missing comes back as null functions and the loader's reason, never as a crash.
TEST(SystemLibrary, SaysWhatIsMissing)
{
    SystemLibrary missing("libtrelk-absent.so.1");
    // The pointer starts out non-null, so the test shows that resolve clears it rather than
    // leaving it as it was.
    decltype(::zlibVersion)* version = [] { return "set before"; };
    missing.resolve(version, "zlibVersion");
    EXPECT_EQ(version, nullptr);
    EXPECT_FALSE(missing.isComplete());
    EXPECT_TRUE(missing.failure().contains(QStringLiteral("libtrelk-absent.so.1"))) << missing.failure().toStdString();

    SystemLibrary zlib("libz.so.1");
    decltype(::zlibVersion)* absent = [] { return "set before"; };
    zlib.resolve(absent, "trelkNoSuchFunction");
    EXPECT_EQ(absent, nullptr);
    EXPECT_FALSE(zlib.isComplete());
    EXPECT_TRUE(zlib.failure().contains(QStringLiteral("trelkNoSuchFunction"))) << zlib.failure().toStdString();
}
