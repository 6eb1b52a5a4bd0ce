#include <gtest/gtest.h>

// Keeps the platform suite runnable while its layers are being written.
TEST(Platform, SuiteLinks) { SUCCEED(); }
