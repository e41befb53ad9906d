/*
 * Checks that WaitCursor shows Qt's wait cursor as the application override for its lifetime. A
 * nested one leaves the outer cursor in place when it ends, and unwinding through an exception
 * removes the override entirely.
 */
#include "platform/core/WaitCursor.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <stdexcept>

using kestrelon::platform::WaitCursor;

namespace {

TEST(WaitCursorTest, ShowsTheHourglassAndRestoresItWhenAnExceptionPasses) {
    ASSERT_EQ(QApplication::overrideCursor(), nullptr);
    try {
        WaitCursor wait;
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        { WaitCursor nested; }
        EXPECT_NE(QApplication::overrideCursor(), nullptr) << "an inner wait cursor leaves the outer one";
        throw std::runtime_error("port failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
