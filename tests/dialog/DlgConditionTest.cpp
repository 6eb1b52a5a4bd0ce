// Conditions and condition sets: clones, deep copies, the class-tagged stored form and what a
// damaged one does, and renewing ids.
#include "DialogTest.h"
#include "DlgNodeFixtures.h"

#include "dialog/graph/DlgCondition.h"
#include "dialog/graph/DlgFolder.h"
#include "meta/MetaOperations.h"
#include "meta/MetaSymbolTypes.h"

#include <algorithm>
#include <string>

namespace {

using namespace dlgtest;

// Builds condition sets, copies them, and writes and reads them as bytes. FillThree makes the
// usual source, a rule, a time and an input condition with ids, and ExpectSameSettings holds a
// copy against it. Copying gives equal settings under null ids, while the stored form keeps the
// ids, so the two ways are tested apart. The damage test alters stored bytes, using FindTag and
// Retag to locate a record by its class tag.
class DlgConditionTest : public DialogTest {};

// A rule condition, a time condition (2.5 s, indefinitely) and an input condition, all with ids.
void FillThree(DlgConditionSet& set)
{
    auto* rule = new DlgConditionRule();
    rule->mRule.mName = String("door open");
    SetRuleItems(rule->mRule, 2);
    auto* time = new DlgConditionTime();
    time->mSeconds = 2.5f;
    time->mDurationClass = DlgConditionTime::eIndefinitely;
    for (DlgCondition* c : std::initializer_list<DlgCondition*>{rule, time}) {
        DlgObjID::Generate(c->mDlgObjID);
        // In a helper a failed ASSERT leaves just the helper, so the calling test goes on with an
        // incomplete set.
        ASSERT_TRUE(set.AddCondition(c));
    }
    // The argument asks for a generated id; with false the new condition has a null one.
    ASSERT_NE(set.AddInputCondition(true), nullptr);
}

// Relies on the order FillThree adds in: rule at 0, time at 1, input at 2. The static casts
// further down depend on it.
void ExpectSameSettings(DlgConditionSet& copy, DlgConditionSet& source)
{
    ASSERT_EQ(copy.GetNumConditions(), 3);
    for (int i = 0; i < 3; ++i) {
        DlgCondition* c = copy.GetCondition(i);
        // Different addresses show that the conditions were cloned and are not shared between the
        // sets.
        EXPECT_NE(c, source.GetCondition(i));
        EXPECT_EQ(c->GetMetaDescription(), source.GetCondition(i)->GetMetaDescription()) << i;
        EXPECT_EQ(c->mDlgObjID, DlgObjID::GetNull()) << i;
        EXPECT_NE(source.GetCondition(i)->mDlgObjID, DlgObjID::GetNull()) << i;
    }
    auto* rule = static_cast<DlgConditionRule*>(copy.GetCondition(0));
    EXPECT_EQ(std::string(rule->mRule.mName.CStr()), "door open");
    EXPECT_EQ(RuleItems(rule->mRule), 2);
    auto* time = static_cast<DlgConditionTime*>(copy.GetCondition(1));
    EXPECT_EQ(time->mSeconds, 2.5f);
    EXPECT_EQ(time->mDurationClass, DlgConditionTime::eIndefinitely);
}

TEST_F(DlgConditionTest, DefaultsAndClones)
{
    DlgConditionTime time;
    EXPECT_EQ(time.mSeconds, 1.0f);
    EXPECT_EQ(time.mDurationClass, DlgConditionTime::eTimed);
    EXPECT_EQ(time.mDlgObjID, DlgObjID::GetNull());
    DlgConditionInput input;
    // The source gets an id first, so the clone's null id shows that cloning drops it.
    DlgObjID::Generate(input.mDlgObjID);
    std::unique_ptr<DlgCondition> clone(input.Clone());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetMetaDescription(), GetMetaClassDescription<DlgConditionInput>());
    EXPECT_EQ(clone->mDlgObjID, DlgObjID::GetNull());
    // The complete object is the concrete condition, whichever base asks.
    DlgObjIDOwner* owner = clone.get();
    EXPECT_EQ(owner->GetCompleteObject(), static_cast<void*>(clone.get()));
}

TEST_F(DlgConditionTest, CopiesAreDeepAndCarryNullIDs)
{
    DlgConditionSet source;
    FillThree(source);

    DlgConditionSet copied;
    // This condition has to disappear in the copy; if CopyFrom appended, the set would hold four.
    copied.AddInputCondition(false);
    copied.CopyFrom(&source);
    ExpectSameSettings(copied, source);
    copied.CopyFrom(nullptr);  // nothing happens
    EXPECT_EQ(copied.GetNumConditions(), 3);

    DlgConditionSet constructed(source);
    ExpectSameSettings(constructed, source);
    DlgConditionSet assigned;
    assigned = source;
    ExpectSameSettings(assigned, source);
    // Each set destroys only its own conditions: the source outlives its copies intact.
    {
        // If the conditions were shared, the end of this block would destroy those of the source,
        // and the rule read below would be gone.
        DlgConditionSet scoped(source);
    }
    EXPECT_EQ(RuleItems(static_cast<DlgConditionRule*>(source.GetCondition(0))->mRule), 2);
}

TEST_F(DlgConditionTest, InputConditionsAndGrowth)
{
    DlgConditionSet set;
    DlgConditionInput* plain = set.AddInputCondition(false);
    DlgConditionInput* named = set.AddInputCondition(true);
    ASSERT_NE(plain, nullptr);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(plain->mDlgObjID, DlgObjID::GetNull());
    EXPECT_NE(named->mDlgObjID, DlgObjID::GetNull());
    // The first condition makes room for ten. Nine more after these two give 11, which takes the
    // capacity to 20.
    EXPECT_EQ(set.mConditions.mCapacity, 10);
    for (int i = 0; i < 9; ++i)
        set.AddInputCondition(false);
    EXPECT_EQ(set.GetNumConditions(), 11);
    EXPECT_EQ(set.mConditions.mCapacity, 20);
    // An index outside 0 to 10 gives null, negative ones included.
    EXPECT_EQ(set.GetCondition(11), nullptr);
    EXPECT_EQ(set.GetCondition(-1), nullptr);
    set.Clear();
    EXPECT_EQ(set.GetNumConditions(), 0);
}

TEST_F(DlgConditionTest, StoredFormRoundTripsAndACountOfZeroEmptiesTheSet)
{
    DlgConditionSet source;
    FillThree(source);
    const Bytes bytes = Write(source);
    DlgConditionSet back;
    // Reading replaces what a set held, so this condition must not be among the three read back.
    back.AddInputCondition(true);
    ASSERT_TRUE(Read(bytes, back));
    ASSERT_EQ(back.GetNumConditions(), 3);
    EXPECT_EQ(back.GetCondition(0)->mDlgObjID, source.GetCondition(0)->mDlgObjID);
    EXPECT_EQ(static_cast<DlgConditionTime*>(back.GetCondition(1))->mSeconds, 2.5f);
    // Writing the set again gives the same bytes, so ids, settings and order all survived.
    EXPECT_EQ(Write(back), bytes);

    DlgConditionSet empty;
    // The set still holds three conditions here, and the stored count of zero has to remove them.
    ASSERT_TRUE(Read(Write(empty), back));
    EXPECT_EQ(back.GetNumConditions(), 0);
}

// Where a record's class tag lies in the bytes (the last occurrence: the header lists the classes
// too), or the end.
Bytes::iterator FindTag(Bytes& bytes, Symbol tag)
{
    // The tag is stored as the 64-bit symbol hash with its lowest byte first.
    uint8_t crc[8];
    for (int i = 0; i < 8; ++i)
        crc[i] = uint8_t(tag.GetCRC() >> (8 * i));
    return std::find_end(bytes.begin(), bytes.end(), crc, crc + 8);
}

// The bytes with one record's class tag replaced by another.
Bytes Retag(Bytes bytes, Symbol from, Symbol to)
{
    // The bytes were passed by value, so the caller's stay whole. A missing tag fails the EXPECT
    // without stopping the function, which is why the loop also tests for the end.
    auto at = FindTag(bytes, from);
    EXPECT_NE(at, bytes.end());
    for (int i = 0; i < 8 && at != bytes.end(); ++i)
        *at++ = uint8_t(to.GetCRC() >> (8 * i));
    return bytes;
}

TEST_F(DlgConditionTest, DamagedSetsFailWithALineAndLeaveNothingBehind)
{
    DlgConditionSet source;
    FillThree(source);
    const Bytes good = Write(source);
    const Symbol inputTag = GetMetaClassDescription<DlgConditionInput>()->GetNameSymbol();

    // The count lies just before the first record's tag.
    Bytes probe = good;
    // The count is four bytes wide, hence the 4 taken off the tag's position.
    const auto countAt = size_t(FindTag(probe, GetMetaClassDescription<DlgConditionRule>()->GetNameSymbol()) -
                                probe.begin()) - 4;
    // The subtraction is unsigned, so a tag within the first four bytes would wrap to a huge
    // number and be caught here.
    ASSERT_LT(countAt, good.size());
    Bytes pastEnd = good;
    // Replaces the lowest byte, which turns the count of 3 into 64.
    pastEnd[countAt] = 0x40;  // far beyond what follows
    Bytes negative = good;
    // Sets the top bit of the highest byte, which is the sign of a 32-bit count.
    negative[countAt + 3] = 0x80;

    struct Case {
        const char* name;
        Bytes bytes;
        const char* line;
    };
    // Each line text is a fragment of the message to look for. The last case keeps two of the
    // count's four bytes, so the data ends before the count can be read.
    const Case cases[] = {
        {"unknown tag", Retag(good, inputTag, Symbol("NoSuchCondition")), "has no description"},
        {"a child class", Retag(good, inputTag, GetMetaClassDescription<DlgFolderChild>()->GetNameSymbol()),
         "not a dialog condition"},
        {"the abstract base", Retag(good, inputTag, GetMetaClassDescription<DlgCondition>()->GetNameSymbol()),
         "not a dialog condition"},
        {"count past the end", pastEnd, "does not fit"},
        {"negative count", negative, "does not fit"},
        {"cut in a record", Bytes(good.begin(), good.end() - 3), "Condition set"},
        {"cut before the count", Bytes(good.begin(), good.begin() + long(countAt) + 2), "before its count"},
    };
    for (const Case& c : cases) {
        mCapture.Clear();
        DlgConditionSet set;
        // The set starts with one condition. After a failed read it may hold at most one, and no
        // entry may be null.
        set.AddInputCondition(true);
        EXPECT_FALSE(Read(c.bytes, set)) << c.name;
        for (int i = 0; i < set.GetNumConditions(); ++i)
            EXPECT_NE(set.GetCondition(i), nullptr) << c.name;
        EXPECT_LE(set.GetNumConditions(), 1) << c.name;
        bool found = false;
        for (const std::string& line : Lines())
            found = found || line.find(c.line) != std::string::npos;
        EXPECT_TRUE(found) << c.name;
    }
}

TEST_F(DlgConditionTest, RenewingIDsReachesEveryCondition)
{
    DlgConditionSet set;
    FillThree(set);
    // Adds a fourth condition with a null id, to show that renewing also gives an id to one that
    // had none.
    set.AddInputCondition(false);
    std::vector<DlgObjID> before;
    for (int i = 0; i < set.GetNumConditions(); ++i)
        before.push_back(set.GetCondition(i)->mDlgObjID);
    // The operation is started on the set through its description and has to reach the conditions
    // inside it.
    EXPECT_EQ(Meta::PerformOperation(&set, GetMetaClassDescription<DlgConditionSet>(), nullptr, eMetaOp_Op31,
                                     nullptr),
              eMetaOp_Succeed);
    for (int i = 0; i < set.GetNumConditions(); ++i) {
        EXPECT_NE(set.GetCondition(i)->mDlgObjID, before[size_t(i)]) << i;
        EXPECT_NE(set.GetCondition(i)->mDlgObjID, DlgObjID::GetNull()) << i;
    }
}

} // namespace
