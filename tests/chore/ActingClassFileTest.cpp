// Palette classes in their stored form: the members in stored order, a whole class read back
// with the IDs and the next ID it held, the repairs with their lines (in memory after a write,
// again after reading), and damaged data that fails whole with the class left sound.
#include "ActingFixtures.h"

#include "chore/ActingStreamCounts.h"
#include "meta/MetaClassDescription.h"

namespace actingtest {
namespace {

// Follows the description's linked member list from mpFirstMember and drops the members flagged as
// not serialized. The order is kept, so comparing the result with a literal list fails on a moved
// member as well as on an added, renamed or lost one.
std::vector<std::string> StoredMembers(MetaClassDescription* type)
{
    std::vector<std::string> names;
    for (MetaMemberDescription* m = type->mpFirstMember; m != nullptr; m = m->mpNextMember) {
        if ((m->mFlags & MemberFlag_NotSerialized) == 0)
            names.push_back(m->mpName);
    }
    return names;
}

// Measures how many bytes one object takes when serialized, as the difference of two stream
// positions. A stream that does not open gives -1, which fails a comparison with any positive
// bound instead of passing unnoticed.
int BodySize(void* object, MetaClassDescription* type)
{
    MetaStream out;
    if (!out.Open(String("c:\\save\\size.bin"), MetaStream::eMode_Write))
        return -1;
    // Taken after Open, so whatever opening the stream may have put down is not counted as part of
    // the record.
    const int start = out.GetPosition();
    Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &out);
    const int size = out.GetPosition() - start;
    out.Discard();
    return size;
}

TEST_F(ActingTest, TheDescriptionsListTheStoredMembersInFileOrder)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(StoredMembers(GetMetaClassDescription<ActingPaletteClass>()),
              (V{"Baseclass_UID::Generator", "Baseclass_UID::Owner", "Baseclass_ActingOverridablePropOwner", "mName",
                 "mAlternateNames", "mDefaultPaletteGroupID", "mFlags"}));
    EXPECT_EQ(StoredMembers(GetMetaClassDescription<ActingPalette>()),
              (V{"Baseclass_ActingOverridablePropOwner", "Baseclass_UID::Owner", "mName", "mActiveDuring",
                 "mTimeBetweenActions", "mFirstActionDelayRange", "mSpilloutBufPreRange", "mSpilloutBufPostRange",
                 "mGroupMembershipUID", "mFlags", "mFirstActionEndRel"}));
    EXPECT_EQ(StoredMembers(GetMetaClassDescription<ActingPaletteGroup>()),
              (V{"Baseclass_UID::Owner", "mName", "mIdle", "mTalkingIdle", "mWeight", "mTransitionIn",
                 "mTransitionOut", "mIdleTransitionTimeOverride"}));
    EXPECT_EQ(StoredMembers(GetMetaClassDescription<ActingResource>()),
              (V{"Baseclass_ActingOverridablePropOwner", "mResource"}));
    // Operations 13 and 20 are the classes' own; groups and resources are stored member-wise.
    for (MetaClassDescription* type :
         {GetMetaClassDescription<ActingPaletteClass>(), GetMetaClassDescription<ActingPalette>()}) {
        EXPECT_NE(type->GetOperationSpecialization(eMetaOp_Serialize), nullptr);
        EXPECT_NE(type->GetOperationSpecialization(eMetaOp_LoadDependentResources), nullptr);
    }
    EXPECT_EQ(GetMetaClassDescription<ActingPaletteGroup>()->GetOperationSpecialization(eMetaOp_Serialize), nullptr);
    // No stored record is smaller than the bound that stored counts are checked with.
    ActingPalette palette;
    ActingPaletteGroup group;
    ActingResource resource;
    // The three objects are as their constructors leave them, with no name, resource or key set by
    // the test. If the bound were larger than a real record, a check of count times bound against
    // the bytes left would refuse valid data.
    EXPECT_GE(BodySize(&palette, GetMetaClassDescription<ActingPalette>()), ActingStreamCounts::kMinRecordBytes);
    EXPECT_GE(BodySize(&group, GetMetaClassDescription<ActingPaletteGroup>()), ActingStreamCounts::kMinRecordBytes);
    EXPECT_GE(BodySize(&resource, GetMetaClassDescription<ActingResource>()), ActingStreamCounts::kMinRecordBytes);
}

TEST_F(ActingTest, AClassReadsBackWholeWithItsIDsAndItsNextID)
{
    TopOwner guide;
    ActingPaletteClass source;
    FillTwoGroupClass(source);
    source.miUniqueID = 3;
    const Bytes bytes = WriteClass(source);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(Lines(), std::vector<std::string>()) << "a sound class needs no repair";
    // Checked on the object that was written, not on the one read back: writing itself leaves this
    // flag, and no other, set in memory.
    EXPECT_EQ(source.mFlags.Get(), uint32_t(ActingPaletteClass::kFlagSerialized));

    ActingPaletteClass back;
    // The parent is attached before the read. The HasOnlyParent check further down then shows that
    // reading neither drops this link nor adds a second one.
    back.AddOverridableParent(guide.GetOverridablePropsHandle());
    ASSERT_TRUE(ReadClass(bytes, back));
    EXPECT_EQ(Lines(), std::vector<std::string>());
    EXPECT_EQ(back.mName, String("Townsfolk"));
    EXPECT_EQ(back.miUniqueID, 3);
    // These two counts are asserted rather than expected because the loop below indexes groups and
    // palettes up to 1 without checking for null.
    ASSERT_EQ(back.GetGroupCount(), 2);
    ASSERT_EQ(back.GetPaletteCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(back.GetGroup(i)->miUniqueID, source.GetGroup(i)->miUniqueID);
        EXPECT_EQ(back.GetGroup(i)->mName, source.GetGroup(i)->mName);
        EXPECT_EQ(back.GetPalette(i)->miUniqueID, source.GetPalette(i)->miUniqueID);
        EXPECT_EQ(back.GetPalette(i)->mGroupMembershipUID, source.GetPalette(i)->mGroupMembershipUID);
        EXPECT_EQ(back.GetPalette(i)->GetResourceCount(), 2);
    }
    EXPECT_EQ(back.GetGroup(0)->mIdleTransitionTimeOverride, 2.0f);
    EXPECT_EQ(back.GetGroup(1)->mIdleTransitionTimeOverride, -1.0f);
    EXPECT_EQ(back.GetGroup(1)->mIdle.GetName(), String("angry_idle.chore"));
    EXPECT_EQ(back.GetPalette(1)->mActiveDuring.mVal, ActingPalette::eActiveListening);
    EXPECT_EQ(back.GetPalette(1)->mFirstActionEndRel.mVal, ActingPalette::eEndRelEnd);
    EXPECT_EQ(back.GetPalette(1)->mSpilloutBufPreRange, TRange<float>(0.5f, 0.75f));
    EXPECT_EQ(back.mDefaultPaletteGroupID, source.mDefaultPaletteGroupID);
    EXPECT_EQ(back.mAlternateNames.GetSize(), 1);

    // The next ID is the stored one, not one past the IDs drawn while reading.
    EXPECT_EQ(back.miNextUniqueID, source.miNextUniqueID);
    // Drawing one real ID shows that the counter works, not just that the field was copied. The ID
    // must be exactly the one the source would have handed out next.
    EXPECT_EQ(back.NewPalette()->miUniqueID, source.miNextUniqueID);
    // Takes the probe palette out again by the ID it just received, so the parent checks and the
    // later saves see the two stored palettes.
    back.RemovePalette(source.miNextUniqueID);

    // The keys came back, chained from resource to the guide above the class.
    EXPECT_TRUE(HasOnlyParent(back, guide));
    for (int i = 0; i < back.GetPaletteCount(); ++i) {
        // Parents are live links between objects: a resource has its palette as its only parent,
        // and the palette has the class. A key missing at one level is looked up at the next one.
        EXPECT_TRUE(HasOnlyParent(*back.GetPalette(i), back));
        for (int r = 0; r < back.GetPalette(i)->GetResourceCount(); ++r)
            EXPECT_TRUE(HasOnlyParent(*back.GetPalette(i)->GetResource(r), *back.GetPalette(i)));
    }
    // Set after the read, so the 6.0 found below can't have come from the stored bytes. It has to
    // be fetched through resource, palette and class up to the guide at the moment of the lookup.
    guide.SetPostDelay(6.0f);
    float value = 0.0f;
    ActingResource* wave = back.GetPalette(0)->FindResource(String("wave.anm"));
    ASSERT_NE(wave, nullptr);
    EXPECT_TRUE(wave->GetOverridableProps().GetKeyValue(ActingOverridablePropOwner::kPreDelayKey, value));
    EXPECT_EQ(value, 1.5f);
    EXPECT_TRUE(wave->GetOverridableProps().GetKeyValue(ActingOverridablePropOwner::kFadeTimeKey, value));
    EXPECT_EQ(value, 0.25f);
    EXPECT_TRUE(wave->GetOverridableProps().GetKeyValue(ActingOverridablePropOwner::kPostDelayKey, value));
    EXPECT_EQ(value, 6.0f);
    int priority = 0;
    EXPECT_TRUE(wave->GetOverridableProps().GetKeyValue(ActingOverridablePropOwner::kPriorityKey, priority));
    EXPECT_EQ(priority, 5);

    // Saving again and again stores the same bytes: no parents pile up in the stored keys.
    ActingPaletteClass again;
    // No guide is attached to again or twice, so their class keys should have no parent at all.
    // The equality is between the writes of these two; the bytes of the first save play no part in
    // it.
    ASSERT_TRUE(ReadClass(WriteClass(back), again));
    const Bytes once = WriteClass(again);
    ActingPaletteClass twice;
    ASSERT_TRUE(ReadClass(once, twice));
    EXPECT_EQ(WriteClass(twice), once);
    // One parent is the palette's own class. If a save stored the parent link and the read then
    // attached it anew, this count would grow with each round.
    EXPECT_EQ(twice.GetPalette(0)->GetOverridableProps().GetParentList().size(), 1u);
    EXPECT_EQ(twice.GetOverridableProps().GetParentList().size(), 0u);
}

TEST_F(ActingTest, RepairsRunInOrderWithTheirLinesAfterWritingAndAfterReading)
{
    // One kind of damage with its expected outcome. mLines must match exactly and in order. mCheck
    // runs on the written object and again on the one read back, so it compares against the IDs
    // that object holds, not against fixed numbers. The lambdas capture nothing, which lets them
    // convert to plain function pointers.
    struct Case {
        const char* mWhat;
        void (*mDamage)(ActingPaletteClass&);
        std::vector<std::string> mLines;
        void (*mCheck)(ActingPaletteClass&);
    };
    const std::string updated = "Updated Acting Palette Class: \"Townsfolk\" to most recent version.";
    const Case cases[] = {
        {"no group", [](ActingPaletteClass& c) { c.RemoveAllGroups(); }, {updated},
         [](ActingPaletteClass& c) {
             // A failed assert inside the lambda leaves only the lambda, which is enough to keep
             // GetGroup(0) from being used when there is no group. The loop over the cases goes
             // on.
             ASSERT_EQ(c.GetGroupCount(), 1);
             EXPECT_EQ(c.GetGroup(0)->mName, String("Default"));
             EXPECT_EQ(c.mDefaultPaletteGroupID, c.GetGroup(0)->miUniqueID);
             for (int i = 0; i < c.GetPaletteCount(); ++i)
                 EXPECT_EQ(c.GetPalette(i)->mGroupMembershipUID, c.mDefaultPaletteGroupID);
         }},
        {"a palette with ID 0", [](ActingPaletteClass& c) { c.GetPalette(0)->miUniqueID = 0; },
         {"Warning: While serializing ActingPalette \"Chatter\", unique ID not found.  Updating...", updated},
         [](ActingPaletteClass& c) { EXPECT_EQ(c.GetPalette(0)->miUniqueID, c.miNextUniqueID - 1); }},
        {"a group without ID", [](ActingPaletteClass& c) { c.GetGroup(1)->miUniqueID = -1; },
         {"Warning: While serializing ActingPaletteGroup \"Angry\", unique ID not found.  Updating...", updated},
         [](ActingPaletteClass& c) {
             // A repaired ID is the latest one drawn, hence one below the counter: if the next ID
             // was 5, the group gets 5 and the counter stands at 6.
             EXPECT_EQ(c.GetGroup(1)->miUniqueID, c.miNextUniqueID - 1);
             // The palette still names the group's old ID, which no group carries once the ID is
             // replaced. The membership repair therefore has to come after the group ID repair, or
             // the palette would be left pointing at nothing.
             EXPECT_EQ(c.GetPalette(1)->mGroupMembershipUID, c.mDefaultPaletteGroupID) << "its palette lost it";
         }},
        {"no default group", [](ActingPaletteClass& c) { c.mDefaultPaletteGroupID = 77; },
         {"ActingPaletteClass::MetaOperation_Serialize: Warning, no default palette group specified in "
          "ActingPaletteClass \"Townsfolk\", setting \"Default\" as default.",
          updated},
         [](ActingPaletteClass& c) { EXPECT_EQ(c.mDefaultPaletteGroupID, c.GetGroup(0)->miUniqueID); }},
        {"a palette whose group does not exist", [](ActingPaletteClass& c) { c.GetPalette(1)->mGroupMembershipUID = 99; },
         {updated},
         [](ActingPaletteClass& c) { EXPECT_EQ(c.GetPalette(1)->mGroupMembershipUID, c.mDefaultPaletteGroupID); }},
        {"a next ID below 1", [](ActingPaletteClass& c) { c.miNextUniqueID = -5; c.GetPalette(0)->miUniqueID = 0; },
         {"Warning: While serializing ActingPalette \"Chatter\", unique ID not found.  Updating...", updated},
         [](ActingPaletteClass& c) {
             // Counting on from -5 would give the palette a negative ID, and restarting at 1 could
             // hit an ID in use. The new ID must lie above that of the second group, and the
             // counter above the new ID.
             EXPECT_GT(c.GetPalette(0)->miUniqueID, c.GetGroup(1)->miUniqueID);
             EXPECT_GT(c.miNextUniqueID, c.GetPalette(0)->miUniqueID);
         }},
    };
    for (const Case& c : cases) {
        ActingPaletteClass written;
        FillTwoGroupClass(written);
        c.mDamage(written);
        // Cleared after the damage is done, so lines logged while filling or damaging the class
        // don't mix with those of the write.
        mCapture.Clear();
        const Bytes bytes = WriteClass(written);
        ASSERT_FALSE(bytes.empty()) << c.mWhat;
        EXPECT_EQ(Lines(), c.mLines) << c.mWhat << ": repaired in memory after writing";
        c.mCheck(written);

        mCapture.Clear();
        ActingPaletteClass read;
        ASSERT_TRUE(ReadClass(bytes, read)) << c.mWhat;
        EXPECT_EQ(Lines(), c.mLines) << c.mWhat << ": the bytes kept the fault, so reading repairs again";
        c.mCheck(read);
    }
}

TEST_F(ActingTest, DamagedClassDataFailsWholeAndLeavesASoundClass)
{
    ActingPaletteClass source;
    FillTwoGroupClass(source);
    const Bytes whole = WriteClass(source);
    const CountOffsets offsets = FindCountOffsets(whole);
    // The offsets must be found and must follow the stored order: palettes, the first palette's
    // resources, then groups. With a wrong offset the cases below would overwrite unrelated bytes
    // and prove nothing about counts.
    ASSERT_GT(offsets.mPalettes, 0);
    ASSERT_GT(offsets.mFirstResources, offsets.mPalettes);
    ASSERT_GT(offsets.mGroups, offsets.mFirstResources);

    struct Case {
        std::string mWhat;
        Bytes mBytes;
    };
    // The huge counts test the bound on size, and 0xFFFFFFFF is -1 when read as a signed 32-bit
    // number. A group count of 3 where two were written is small enough to look plausible, so it
    // has to fail while the records are being read.
    std::vector<Case> cases = {
        {"palette count 0x7FFFFFFF", WithCount(whole, offsets.mPalettes, 0x7FFFFFFF)},
        {"group count 0x7FFFFFFF", WithCount(whole, offsets.mGroups, 0x7FFFFFFF)},
        {"resource count 0x7FFFFFFF", WithCount(whole, offsets.mFirstResources, 0x7FFFFFFF)},
        {"negative palette count", WithCount(whole, offsets.mPalettes, 0xFFFFFFFF)},
        {"group count one too many", WithCount(whole, offsets.mGroups, 3)},
    };
    // An offset plus 2 cuts a four-byte count in half, the group offset minus 1 ends the data just
    // before that count, and the last cut loses only the final byte.
    for (size_t cut : {size_t(offsets.mPalettes) + 2, size_t(offsets.mFirstResources) + 2,
                       size_t(offsets.mGroups) - 1, size_t(offsets.mGroups) + 2, whole.size() - 1})
        cases.push_back({"cut at " + std::to_string(cut), Bytes(whole.begin(), whole.begin() + long(cut))});

    for (const Case& c : cases) {
        mCapture.Clear();
        ActingPaletteClass read;
        // The class holds a palette before the read, so the count of 0 below shows that a failed
        // read also clears what was there earlier.
        read.NewPalette();
        EXPECT_FALSE(ReadClass(c.mBytes, read)) << c.mWhat;
        EXPECT_EQ(mCapture.Count("\" is damaged and cannot be read."), 1u) << c.mWhat;
        EXPECT_EQ(read.GetPaletteCount(), 0) << c.mWhat << ": nothing half-read stays";
        ASSERT_EQ(read.GetGroupCount(), 1) << c.mWhat;
        // The default group ID must lead to the one group that is left, so a caller that ignores
        // the failure still gets a usable default.
        EXPECT_EQ(read.GetDefaultGroup(), read.GetGroup(0)) << c.mWhat;
        EXPECT_FALSE(mCapture.Contains("Updated Acting Palette Class")) << c.mWhat;
    }

    // Every shorter length fails or reads, and none crashes or leaves a class without its group.
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        // A fresh object for each length, from no bytes at all up to one byte short. The result of
        // the read is ignored because some cuts may still be readable; what must hold either way
        // is that a group exists.
        ActingPaletteClass read;
        ReadClass(Bytes(whole.begin(), whole.begin() + long(cut)), read);
        EXPECT_GE(read.GetGroupCount(), 1) << cut;
    }
}

TEST_F(ActingTest, DependentResourcesOfAClassLoadPaletteByPalette)
{
    ActingPaletteClass paletteClass;
    ActingPalette* empty = paletteClass.NewPalette();
    (void)empty;
    // The default group is used without a null check, which relies on a newly constructed class
    // already having one.
    paletteClass.GetDefaultGroup()->mIdle.SetFromName(String("missing_idle.anm"));
    paletteClass.GetDefaultGroup()->mTalkingIdle.SetFromName(String("missing_talk.anm"));
    MetaClassDescription* type = GetMetaClassDescription<ActingPaletteClass>();
    EXPECT_EQ(Meta::PerformOperation(&paletteClass, type, nullptr, eMetaOp_LoadDependentResources, nullptr),
              eMetaOp_Succeed)
        << "a group's idle that fails does not fail the class";
    EXPECT_FALSE(mCapture.Contains("missing_talk.anm")) << "the talking idle is not loaded";

    paletteClass.NewPalette()->AddResource(String("missing_gesture.chore"));
    // The palette that fails now stands between two without resources. The failure has to survive
    // the success of the last palette, so a result that is simply overwritten by each palette
    // would be caught here.
    paletteClass.NewPalette();
    mCapture.Clear();
    EXPECT_EQ(Meta::PerformOperation(&paletteClass, type, nullptr, eMetaOp_LoadDependentResources, nullptr),
              eMetaOp_Fail);
    EXPECT_TRUE(mCapture.Contains("Failed to load all dependant resources."));

    // With no palettes there is nothing that can fail, and the operation must report success
    // instead of treating the empty list as an error.
    ActingPaletteClass none;
    EXPECT_EQ(Meta::PerformOperation(&none, type, nullptr, eMetaOp_LoadDependentResources, nullptr), eMetaOp_Succeed);
}

} // namespace
} // namespace actingtest
