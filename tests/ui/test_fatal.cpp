#include "base/Error.h"
#include "service/api.h"

#include <gtest/gtest.h>

namespace {

// The fatal path reaches the client API through the hook that opening it registers.
TEST(FatalPath, ClosesAnOpenClientApi) {
    ASSERT_EQ(vkOpen(), 0);
    ASSERT_EQ(vkState.open, 1);
    Error error;
    ::testing::internal::CaptureStderr();
    error.fatal("No memory", 0);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No memory\n");
    EXPECT_EQ(vkState.open, 0);
    EXPECT_EQ(error.exitRequested(), 1);
    ::testing::internal::CaptureStderr();
    error.fatal("again", 0); // nothing left to close
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(vkState.open, 0);
}

} // namespace
