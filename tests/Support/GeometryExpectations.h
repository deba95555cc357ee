#pragma once

// Expectations on page-space geometry, reporting both rectangles when one side is off.

#include "Support/QtPrinters.h"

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

} // namespace trelk::test
