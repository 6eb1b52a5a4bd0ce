// Dialog object ids: the null id, their order, and new ids.
#include "DialogTestTypes.h"

#include <gtest/gtest.h>

TEST(DlgObjIDTest, Placeholder)
{
    EXPECT_TRUE(DlgObjID().IsNull());
}
