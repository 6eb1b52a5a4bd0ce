#include "language/LineText.h"
#include <gtest/gtest.h>
TEST(LineText, Placeholder) {}
