// Unique IDs: the generator's numbering, its wrap and validity, owners, and their descriptions.
#include "foundation/ConsoleCapture.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/UID.h"
#include "resources/UIDMeta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(UniqueIDs, TheGeneratorCountsPeeksAndWraps)
{
    // One run of a generator: it starts at a given number, gets a request per entry of advances
    // (true takes the number, false only looks at it), and must answer with the result at the same
    // index.
    struct Case {
        const char* name;
        int32_t start;
        std::vector<bool> advances;   // one request each
        std::vector<int32_t> results;
        int32_t nextAfter;
        // How many wrap messages the whole run may print.
        size_t wrapLines;
    };
    // The limit, 2147483647, is never handed out itself. A request that finds it there puts the
    // counter back to 1 first, even for a peek: in the last case the peek stores 1 and prints the
    // message, so the request after it takes 1, leaves 2 and prints nothing more.
    const Case cases[] = {
        {"a new generator counts from 1", 1, {true, true, true}, {1, 2, 3}, 4, 0},
        {"a peek changes nothing", 1, {false, false, true, false}, {1, 1, 1, 2}, 2, 0},
        {"the last number is handed out", 2147483646, {true}, {2147483646}, 2147483647, 0},
        {"at the limit it wraps to 1 and goes on", 2147483647, {true, true}, {1, 2}, 3, 1},
        {"a peek at the limit wraps too", 2147483647, {false, true}, {1, 1}, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so that the line counts below belong to this run alone.
        ConsoleCapture capture;
        UID::Generator generator;
        generator.miNextUniqueID = c.start;
        std::vector<int32_t> got;
        for (bool advance : c.advances)
            got.push_back(generator.GetNextUniqueID(advance));
        EXPECT_EQ(got, c.results);
        EXPECT_EQ(generator.miNextUniqueID, c.nextAfter);
        EXPECT_EQ(capture.Count("Wrapping unique ID generator around to beginning..."), c.wrapLines);
        EXPECT_EQ(capture.Lines().size(), c.wrapLines) << "nothing else is reported";
    }
}

TEST(UniqueIDs, OnlyNumbersHandedOutAreValid)
{
    UID::Generator generator;
    EXPECT_FALSE(generator.IsValidUniqueID(1)) << "nothing handed out yet";
    EXPECT_EQ(generator.GetNextUniqueID(true), 1);
    // With 1 handed out the next number is 2, so 1 is the whole valid range: 0 and -1 lie below
    // it, while 2 and the limit have not been reached.
    struct Case {
        int32_t id;
        bool valid;
    };
    for (const Case c : {Case{0, false}, Case{-1, false}, Case{1, true}, Case{2, false}, Case{2147483647, false}})
        EXPECT_EQ(generator.IsValidUniqueID(c.id), c.valid) << c.id;
    // Validity follows from the counter alone, so putting it back to 1 makes the earlier 1 invalid
    // again.
    generator.Reset();
    EXPECT_EQ(generator.miNextUniqueID, 1);
    EXPECT_FALSE(generator.IsValidUniqueID(1)) << "a reset forgets what was handed out";
}

TEST(UniqueIDs, OwnersTakeTheirNumberFromAGenerator)
{
    // An owner made without a generator holds -1 until it takes a number. It is kept for the wrap
    // check further down.
    UID::Owner none;
    EXPECT_EQ(none.miUniqueID, -1);
    EXPECT_EQ(UID::GetUniqueID(nullptr), UID::kInvalidUniqueID);

    UID::Generator generator;
    UID::Owner first(generator);
    UID::Owner second(generator);
    EXPECT_EQ(first.miUniqueID, 1);
    EXPECT_EQ(second.miUniqueID, 2);
    EXPECT_EQ(UID::GetUniqueID(&second), 2);

    // Placing the counter at the limit directly saves some two billion requests. The owner then
    // gets 1, a number that first already holds: after a wrap, numbers are no longer unique among
    // living owners.
    generator.miNextUniqueID = UID::kUniqueIDLimit;
    ConsoleCapture capture;
    none.TakeUniqueID(generator);
    EXPECT_EQ(none.miUniqueID, 1) << "taking a number wraps like asking for one";
    EXPECT_EQ(generator.miNextUniqueID, 2);
    EXPECT_TRUE(capture.Contains("Wrapping unique ID generator"));

    // Copying asks no generator, so second and its copy now share the number 2.
    UID::Owner copy(second);
    EXPECT_EQ(copy.miUniqueID, 2) << "a copy keeps the number";
}

TEST(UniqueIDs, EachClassIsDescribedWithItsOneIntMember)
{
    // The intrinsic types are set up before any description is used, as the member check below
    // compares against the description of int.
    Meta::InitializeIntrinsicTypes();
    struct Case {
        MetaClassDescription* type;
        MetaClassDescription* virtualType;
        const char* typeName;
        const char* member;
        uint32_t memberFlags;
    };
    UID::Generator generator;
    UID::Owner owner;
    // Each class is reached in two ways, by its type and through an object's own method, and both
    // must lead to the same description object.
    const Case cases[] = {
        {GetMetaClassDescription<UID::Generator>(), generator.GetMetaClassDescription(), "UID::Generator",
         "miNextUniqueID", 0},
        {GetMetaClassDescription<UID::Owner>(), owner.GetMetaClassDescription(), "UID::Owner", "miUniqueID", 0x20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        EXPECT_EQ(c.type, c.virtualType);
        EXPECT_EQ(std::string(c.type->GetTypeName().c_str()), c.typeName);
        EXPECT_EQ(c.type->mpExt, nullptr);
        ASSERT_NE(c.type->mpFirstMember, nullptr);
        const MetaMemberDescription& member = *c.type->mpFirstMember;
        EXPECT_STREQ(member.mpName, c.member);
        // The resolved-type bit is a cache the first lookup below sets, not a declared flag.
        EXPECT_EQ(member.mFlags & ~uint32_t(MemberFlag_TypeResolved), c.memberFlags);
        // The lookup stores what it resolved in the member, so it needs a non-const member, and it
        // has to come after the flags are compared.
        EXPECT_EQ(const_cast<MetaMemberDescription&>(member).GetMemberClassDescription(), GetMetaClassDescription<int>());
        // No next member after the first proves that the described member is the only one.
        EXPECT_EQ(member.mpNextMember, nullptr);
    }
    // New objects through the descriptions start where the classes do.
    auto* made = static_cast<UID::Generator*>(cases[0].type->New());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->miNextUniqueID, 1);
    // New gives an untyped object, so the description that made it is also the one to delete it.
    cases[0].type->Delete(made);
    auto* madeOwner = static_cast<UID::Owner*>(cases[1].type->New());
    ASSERT_NE(madeOwner, nullptr);
    // A made owner matches one built without a generator: it takes no number by itself.
    EXPECT_EQ(madeOwner->miUniqueID, -1);
    cases[1].type->Delete(madeOwner);
}

} // namespace
