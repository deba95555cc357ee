/*
 * Checks that the system StatusClock runs callbacks later, not inside callAfter. Callbacks with a
 * living owner or no owner run, and one whose owner was deleted before the delay passed never
 * does.
 */
#include "Document/StatusClock.h"

#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

using namespace trelk;

TEST(StatusClock, SystemClockRunsLaterAndNeverForAnOwnerThatIsGone)
{
    StatusClock& clock = StatusClock::system();
    bool ranForLivingOwner = false;
    bool ranWithoutOwner = false;
    bool ranForGoneOwner = false;
    QObject living;
    auto* leaving = new QObject;
    clock.callAfter(5, &living, [&] { ranForLivingOwner = true; });
    clock.callAfter(5, nullptr, [&] { ranWithoutOwner = true; });
    clock.callAfter(5, leaving, [&] { ranForGoneOwner = true; });
    delete leaving;
    EXPECT_FALSE(ranForLivingOwner) << "ran at once";
    EXPECT_TRUE(QTest::qWaitFor([&] { return ranForLivingOwner && ranWithoutOwner; }, 5000));
    // Waits a further 20 ms after the other two ran, giving the gone owner's callback its chance
    // to run wrongly.
    QTest::qWait(20);
    EXPECT_FALSE(ranForGoneOwner);
}
