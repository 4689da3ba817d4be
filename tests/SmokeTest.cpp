/*
 * Checks HexText's six-digit padding, two's-complement negatives and wider values.
 */
#include <gtest/gtest.h>

#include "TextFormats.h"

TEST(TextFormats, HexTextPadsAndWrapsNegatives) {
  EXPECT_EQ(velorin::HexText(255), "0000FF");
  EXPECT_EQ(velorin::HexText(-67), "FFFFFFBD");
  EXPECT_EQ(velorin::HexText(0x1234567), "1234567");
}
