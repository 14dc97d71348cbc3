#include <gtest/gtest.h>

#include "pattern/scan.h"

TEST(CompareSmoke, ZeroLength) { EXPECT_EQ(CompareExact((const unsigned char*)"a", (const unsigned char*)"b", 0), 0); }
