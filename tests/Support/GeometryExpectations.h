#pragma once

// Expectations on page-space geometry, reporting both rectangles when one side is off.

#include "Support/QtPrinters.h"

#include <QPolygonF>
#include <QRectF>

#include <gtest/gtest.h>

namespace trelk::test {

inline void expectRectNear(const QRectF& actual, const QRectF& expected, double tolerance = 0.01)
{
    const std::string both = "actual " + ::testing::PrintToString(actual) + " expected " + ::testing::PrintToString(expected);
    EXPECT_NEAR(actual.left(), expected.left(), tolerance) << both;
    EXPECT_NEAR(actual.top(), expected.top(), tolerance) << both;
    EXPECT_NEAR(actual.width(), expected.width(), tolerance) << both;
    EXPECT_NEAR(actual.height(), expected.height(), tolerance) << both;
}

// Whether `box` holds every point of `outline`, the box widened by `tolerance`; says both when not.
inline ::testing::AssertionResult covers(const QRectF& box, const QPolygonF& outline, double tolerance = 0.01)
{
    if (!outline.isEmpty() && box.adjusted(-tolerance, -tolerance, tolerance, tolerance).contains(outline.boundingRect()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "box " << ::testing::PrintToString(box) << " does not hold "
                                         << ::testing::PrintToString(outline.boundingRect());
}

} // namespace trelk::test
