// The address of one vertex of a sample block: inside the block only.
#include "animation/ZarnVertexSampleDataBase.h"

#include <gtest/gtest.h>

namespace {

// An index counts as inside from 0 up to one below the vertex count; for other values the address
// is null instead of a pointer past the bytes.
TEST(VertexSampleAddress, OnlyVerticesOfTheBlockHaveAnAddress)
{
    ZarnVertexSampleDataBase empty;
    EXPECT_EQ(empty.GetSampleAddress(0), nullptr);

    ZarnVertexSampleDataBase block;
    ASSERT_TRUE(block.Resize(3));
    struct Case {
        int32_t index;
        bool inside;
    };
    // With three vertices, index 3 is the first one outside. 1 << 30 times a 12-byte vertex does
    // not fit in 32 bits, so a wrapped offset must not pass as inside.
    const Case cases[] = {{0, true}, {1, true}, {2, true}, {3, false}, {-1, false}, {1 << 30, false}};
    for (const Case& c : cases) {
        uint8_t* address = block.GetSampleAddress(c.index);
        if (c.inside) {
            EXPECT_EQ(address, block.mpData + c.index * ZarnVertexSampleDataBase::kVertexSize) << c.index;
        } else {
            EXPECT_EQ(address, nullptr) << c.index;
        }
    }
}

} // namespace
