// Palette classes, palettes and groups as an editor uses them: defaults (some from the
// preferences), the enumerations' names, naming, finding and removing groups, palettes and
// resources, deep copies that share nothing.
#include "ActingFixtures.h"

#include "meta/MetaEnum.h"
#include "meta/MetaIntrinsicTypes.h"

#include <set>
#include <sstream>

namespace actingtest {
namespace {

// Groups and palettes take their IDs from one counter in the class. The default group has already
// drawn from it, so the first palette gets 2 and the counter stands at 3.
TEST_F(ActingTest, NewObjectsHoldTheirDefaults)
{
    ActingPaletteClass paletteClass;
    EXPECT_EQ(paletteClass.mName, String("please enter class name"));
    ASSERT_EQ(paletteClass.GetGroupCount(), 1);
    ActingPaletteGroup* group = paletteClass.GetGroup(0);
    EXPECT_EQ(group->mName, String("Default"));
    EXPECT_EQ(paletteClass.mDefaultPaletteGroupID, group->miUniqueID);
    EXPECT_EQ(paletteClass.GetDefaultGroup(), group);
    EXPECT_EQ(group->mWeight, 1.0f);
    // A negative time means that the group has no override; 0 is a usable time and could not serve
    // as the mark.
    EXPECT_EQ(group->mIdleTransitionTimeOverride, -1.0f);
    EXPECT_EQ(paletteClass.mFlags.Get(), 0u);

    ActingPalette alone;
    // A palette made on its own has no class to number it or put it in a group, so both IDs stay
    // at -1. NewPalette fills them in and also hangs the palette's keys under the class's.
    EXPECT_EQ(alone.mGroupMembershipUID, -1);
    EXPECT_EQ(alone.miUniqueID, -1);
    EXPECT_EQ(alone.mName, String("please enter palette name"));
    EXPECT_EQ(alone.mTimeBetweenActions, TRange<float>(2.0f, 10.0f));
    EXPECT_EQ(alone.mFirstActionDelayRange, TRange<float>(0.0f, 0.0f));
    EXPECT_EQ(alone.mSpilloutBufPreRange, TRange<float>());
    EXPECT_EQ(alone.mSpilloutBufPostRange, TRange<float>());
    EXPECT_EQ(alone.mFirstActionEndRel.mVal, ActingPalette::eEndRelBeginning);
    EXPECT_EQ(alone.mActiveDuring.mVal, ActingPalette::eActiveTalking);

    ActingPalette* made = paletteClass.NewPalette();
    EXPECT_EQ(made->mGroupMembershipUID, paletteClass.mDefaultPaletteGroupID);
    EXPECT_EQ(made->miUniqueID, 2);
    EXPECT_TRUE(HasOnlyParent(*made, paletteClass));
    EXPECT_EQ(paletteClass.miNextUniqueID, 3);
}

// The two preferences count as a pair. With the minimum of 0.5 alone the range stays 0 to 0; using
// the half that is there would give 0.5 to 0, a range whose ends are reversed.
TEST_F(ActingTest, FirstGestureDelaysComeFromThePreferencesWhenTheyHoldBoth)
{
    struct Case {
        bool mMin, mMax;
        TRange<float> mExpected;
    };
    const Case cases[] = {
        {true, true, TRange<float>(0.5f, 1.5f)},
        {true, false, TRange<float>()},
        {false, true, TRange<float>()},
    };
    PropertySet* prefs = CachedSet("prefs.prop");
    for (const Case& c : cases) {
        // Without this, the second case would still find the maximum left by the first and get a
        // full range.
        prefs->ClearKeys(true);
        if (c.mMin)
            prefs->SetKeyValue(Symbol("Default min delay for first talking gesture"), 0.5f);
        if (c.mMax)
            prefs->SetKeyValue(Symbol("Default max delay for first talking gesture"), 1.5f);
        // The constructor reads the preferences, so the keys have to be in place before this line.
        ActingPalette palette;
        EXPECT_EQ(palette.mFirstActionDelayRange, c.mExpected) << c.mMin << c.mMax;
    }
}

// An override counts from 0 upwards: 0.0 is used as it is, while -0.01 falls through to the
// preference of 0.8 and, without that key, to 0.5.
TEST_F(ActingTest, IdleTransitionTimeIsTheOverrideElseThePreferenceElseHalfASecond)
{
    struct Case {
        float mOverride;
        bool mPreference;
        float mExpected;
        bool mDefault;
    };
    const Case cases[] = {
        {0.0f, true, 0.0f, false},   {2.0f, true, 2.0f, false}, {-1.0f, true, 0.8f, true},
        {-0.01f, true, 0.8f, true},  {-1.0f, false, 0.5f, true},
    };
    // This group is asked before any preferences exist, which is a different path from the last
    // row, where the set is there but lacks the key.
    ActingPaletteGroup alone;
    EXPECT_EQ(alone.GetIdleTransitionTime(), 0.5f) << "without preferences";
    PropertySet* prefs = CachedSet("prefs.prop");
    for (const Case& c : cases) {
        prefs->ClearKeys(true);
        if (c.mPreference)
            prefs->SetKeyValue(Symbol("Style Idle Transition Time"), 0.8f);
        ActingPaletteGroup group;
        group.mIdleTransitionTimeOverride = c.mOverride;
        // Starting from the opposite of the expected answer proves that the getter writes the flag
        // in both outcomes. The argument is optional, as the call further up shows.
        bool isDefault = !c.mDefault;
        EXPECT_EQ(group.GetIdleTransitionTime(&isDefault), c.mExpected) << c.mOverride;
        EXPECT_EQ(isDefault, c.mDefault) << c.mOverride;
    }
}

TEST_F(ActingTest, EnumerationsConvertOnlyTheirExactNames)
{
    struct Case {
        MetaClassDescription* mType;
        const char* mText;
        bool mFound;
        int32_t mValue;
    };
    MetaClassDescription* active = GetMetaClassDescription<ActingPalette::EnumActiveDuring>();
    MetaClassDescription* endRel = GetMetaClassDescription<ActingPalette::EnumEndRelativeTo>();
    // Names are compared whole and with their case. The tables are separate too: "end" is unknown
    // to the first type and "always" to the second. The 7 expected after a failure is the value
    // put in beforehand, which must survive.
    const Case cases[] = {
        {active, "always", true, 1},     {active, "talking", true, 2}, {active, "listening", true, 3},
        {active, "Talking", false, 7},   {active, "talk", false, 7},   {active, "", false, 7},
        {active, "end", false, 7},       {endRel, "beginning", true, 1}, {endRel, "end", true, 2},
        {endRel, "End", false, 7},       {endRel, "always", false, 7},
    };
    for (const Case& c : cases) {
        mCapture.Clear();
        int32_t value = 7;
        String text(c.mText);
        // A plain int32_t stands in for the enumeration object, which relies on the value lying at
        // the object's start.
        const int result = Meta::PerformOperation(&value, c.mType, nullptr, eMetaOp_FromString, &text);
        EXPECT_EQ(result == eMetaOp_Succeed, c.mFound) << c.mText;
        EXPECT_EQ(value, c.mValue) << c.mText;
        if (!c.mFound) {
            const std::string name = c.mType == active ? "EnumActiveDuring" : "EnumEndRelativeTo";
            // Comparing the whole list and not just searching it also proves that a failed
            // conversion writes exactly one line.
            EXPECT_EQ(Lines(), std::vector<std::string>{"MetaOperation_FromString: " + name + " - Enum value \"" +
                                                         c.mText + "\" not found!"});
        }
    }

    // The values 0, 4 and 3 lie just outside the two tables, which run from 1 to 3 and from 1 to
    // 2, so they test the edges of the lookup.
    const struct {
        MetaClassDescription* mType;
        int32_t mValue;
        const char* mName;  // null: not in the table
    } names[] = {
        {active, 1, "always"}, {active, 3, "listening"}, {active, 0, nullptr}, {active, 4, nullptr},
        {endRel, 2, "end"},    {endRel, 3, nullptr},
    };
    for (const auto& n : names) {
        mCapture.Clear();
        int32_t value = n.mValue;
        String text("unchanged");
        const int result = Meta::PerformOperation(&value, n.mType, nullptr, eMetaOp_ToString, &text);
        if (n.mName != nullptr) {
            EXPECT_EQ(result, eMetaOp_Succeed);
            EXPECT_EQ(text, String(n.mName));
        } else {
            const std::string name = n.mType == active ? "EnumActiveDuring" : "EnumEndRelativeTo";
            EXPECT_EQ(result, eMetaOp_Fail);
            EXPECT_EQ(text, String("unchanged"));
            EXPECT_EQ(Lines(), std::vector<std::string>{"MetaOperation_Totring: " + name + " - Value \"" +
                                                         std::to_string(n.mValue) + "\" not found!"});
        }
    }
}

TEST_F(ActingTest, NewGroupsTakeTheLowestFreeNumberIgnoringCase)
{
    struct Case {
        std::vector<const char*> mExisting;
        const char* mExpected;
    };
    // Whole names are compared, not the numbers in them. "New Group 01" and "New Group1" therefore
    // do not occupy "New Group 1", while "NEW GROUP 2" does occupy number 2. With 1 and 3 taken
    // the gap at 2 is filled first.
    const Case cases[] = {
        {{}, "New Group 1"},
        {{"New Group 1", "new group 2"}, "New Group 3"},
        {{"NEW GROUP 2"}, "New Group 1"},
        {{"New Group 1", "New Group 3"}, "New Group 2"},
        {{"New Group 01", "New Group1"}, "New Group 1"},
    };
    for (const Case& c : cases) {
        ActingPaletteClass paletteClass;
        for (const char* name : c.mExisting)
            paletteClass.NewGroup(String(name));
        const int32_t next = paletteClass.miNextUniqueID;
        // An empty name asks for a generated one; the names above were taken as given.
        ActingPaletteGroup* group = paletteClass.NewGroup(String());
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->mName, String(c.mExpected));
        EXPECT_EQ(group->miUniqueID, next);
        EXPECT_EQ(group->mWeight, 1.0f);
    }
}

TEST_F(ActingTest, RemovingAGroupMovesOrDeletesItsPalettesAndNeverTakesTheDefault)
{
    struct Case {
        const char* mWhat;
        bool mDefault;
        bool mDeletePalettes;
        int mGroupsAfter;
        int mPalettesAfter;
        bool mWarning;
    };
    // Each case starts with two groups and three palettes, one palette in the default group and
    // two in "Sad". Deleting leaves one of each, moving leaves one group with all three. The
    // default group is refused before its palettes are touched, even though the call asks for
    // their deletion.
    const Case cases[] = {
        {"the default group", true, true, 2, 3, true},
        {"moving its palettes", false, false, 1, 3, false},
        {"deleting its palettes", false, true, 1, 1, false},
    };
    for (const Case& c : cases) {
        ActingPaletteClass paletteClass;
        ActingPaletteGroup* other = paletteClass.NewGroup(String("Sad"));
        // The IDs are copied out first, because the group's pointer must not be used once
        // RemoveGroup has deleted it.
        const int32_t otherID = other->miUniqueID;
        const int32_t defaultID = paletteClass.mDefaultPaletteGroupID;
        ActingPalette* kept = paletteClass.NewPalette();
        kept->mName = "kept";
        for (const char* name : {"first", "second"}) {
            ActingPalette* palette = paletteClass.NewPalette();
            palette->mName = name;
            palette->mGroupMembershipUID = otherID;
        }
        mCapture.Clear();
        paletteClass.RemoveGroup(c.mDefault ? defaultID : otherID, c.mDeletePalettes);
        EXPECT_EQ(paletteClass.GetGroupCount(), c.mGroupsAfter) << c.mWhat;
        EXPECT_EQ(paletteClass.GetPaletteCount(), c.mPalettesAfter) << c.mWhat;
        EXPECT_EQ(mCapture.Contains("Warning: Removing the default Acting Palette Group is not permitted"), c.mWarning)
            << c.mWhat;
        EXPECT_EQ(paletteClass.GetPalette(0)->mName, String("kept"));
        for (int i = 0; i < paletteClass.GetPaletteCount(); ++i) {
            const int32_t group = paletteClass.GetPalette(i)->mGroupMembershipUID;
            // The rule every removal has to keep: a palette's membership ID names a group that
            // still exists in the class.
            EXPECT_NE(paletteClass.FindGroupByUID(group), nullptr) << c.mWhat << ": no palette left without a group";
        }
        if (!c.mDefault && !c.mDeletePalettes) {
            // Index 2 is the palette "second", one of those that were in the removed group.
            EXPECT_EQ(paletteClass.GetPalette(2)->mGroupMembershipUID, defaultID);
        }
    }
}

TEST_F(ActingTest, PalettesGroupsAndResourcesAreFoundAndRemovedAsAsked)
{
    ActingPaletteClass paletteClass;
    ActingPaletteGroup* angry = paletteClass.NewGroup(String("Angry"));
    EXPECT_EQ(paletteClass.FindGroupByName(String("aNGRY")), angry);
    EXPECT_EQ(paletteClass.FindGroupByName(String("Angry ")), nullptr);
    EXPECT_EQ(paletteClass.FindGroupByUID(angry->miUniqueID), angry);
    EXPECT_EQ(paletteClass.FindGroupByUID(99), nullptr);

    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(paletteClass.NewPalette()->miUniqueID);
    paletteClass.RemovePalette(ids[1]);
    // An ID that no palette has is ignored, so the count below is 3 and not 2.
    paletteClass.RemovePalette(1234);
    ASSERT_EQ(paletteClass.GetPaletteCount(), 3);
    EXPECT_EQ(paletteClass.GetPalette(0)->miUniqueID, ids[0]);
    EXPECT_EQ(paletteClass.GetPalette(1)->miUniqueID, ids[2]) << "order is kept";
    // The last palette has moved from index 3 to index 2. Indexes shift when a palette is removed,
    // while IDs stay the same and are what a caller should keep.
    EXPECT_EQ(paletteClass.FindPaletteByUID(ids[3]), paletteClass.GetPalette(2));
    EXPECT_EQ(paletteClass.FindPaletteByUID(ids[1]), nullptr);

    ActingPalette* palette = paletteClass.GetPalette(0);
    // The same resource may be listed more than once, and "WAVE.anm" counts as the same name as
    // "wave.anm". Finding returns the first match, whereas removing takes out both, which leaves
    // two of the four.
    for (const char* name : {"wave.anm", "Nod.chore", "WAVE.anm", "shrug.anm"})
        palette->AddResource(String(name));
    EXPECT_EQ(palette->FindResource(String("nod.CHORE")), palette->GetResource(1));
    EXPECT_EQ(palette->FindResource(String("wave.anm")), palette->GetResource(0)) << "the first of the name";
    EXPECT_TRUE(HasOnlyParent(*palette->GetResource(3), *palette));
    palette->RemoveResource(String("Wave.Anm"));
    ASSERT_EQ(palette->GetResourceCount(), 2) << "every resource of the name goes";
    EXPECT_TRUE(palette->GetResource(0)->GetName().EqualsNoCase("Nod.chore"));
    EXPECT_EQ(palette->GetResource(1)->GetName(), String("shrug.anm"));
    EXPECT_EQ(palette->FindResource(String("wave.anm")), nullptr);
}

// Everything a class holds, as text, for comparing a copy with its source.
std::string Describe(const ActingPaletteClass& c)
{
    // The class's own ID is left out because CopyTo gives the copy a new one. Keys appear as
    // counts, not values, and some fields such as the groups' weights do not appear, so a field
    // added to these types has to be added here before the copy tests can notice its loss.
    std::ostringstream out;
    out << c.mName.c_str() << " next " << c.miNextUniqueID << " default " << c.mDefaultPaletteGroupID << " alt "
        << c.mAlternateNames.GetSize();
    for (int i = 0; i < c.GetGroupCount(); ++i) {
        const ActingPaletteGroup* g = c.GetGroup(i);
        out << " | group " << g->miUniqueID << " " << g->mName.c_str() << " " << g->mIdle.GetName().c_str() << " "
            << g->mIdleTransitionTimeOverride;
    }
    for (int i = 0; i < c.GetPaletteCount(); ++i) {
        const ActingPalette* p = c.GetPalette(i);
        out << " | palette " << p->miUniqueID << " " << p->mName.c_str() << " in " << p->mGroupMembershipUID
            << " active " << p->mActiveDuring.mVal << " rel " << p->mFirstActionEndRel.mVal << " wait "
            << p->mTimeBetweenActions.max << " keys " << p->GetOverridableProps().GetOwnKeyCount();
        for (int r = 0; r < p->GetResourceCount(); ++r)
            out << " " << p->GetResource(r)->GetName().c_str() << "/"
                << p->GetResource(r)->GetOverridableProps().GetOwnKeyCount();
    }
    return out.str();
}

// Every palette's keys under the class's, every resource's under its palette's.
void ExpectChainedTo(const ActingPaletteClass& c, const char* what)
{
    for (int i = 0; i < c.GetPaletteCount(); ++i) {
        const ActingPalette* p = c.GetPalette(i);
        const PropertySet::ParentList& parents = p->GetOverridableProps().GetParentList();
        // The size is asserted before front() is used, which is undefined on an empty list. A
        // failed ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(parents.size(), 1u) << what;
        EXPECT_EQ(parents.front().GetObject(), &c.GetOverridableProps()) << what;
        for (int r = 0; r < p->GetResourceCount(); ++r) {
            const PropertySet::ParentList& up = p->GetResource(r)->GetOverridableProps().GetParentList();
            ASSERT_EQ(up.size(), 1u) << what;
            EXPECT_EQ(up.front().GetObject(), &p->GetOverridableProps()) << what;
        }
    }
}

TEST_F(ActingTest, CopyToMakesADeepCopyUnderTheGivenParent)
{
    TopOwner guide;
    UID::Generator guideIDs;
    // A number well away from the small IDs of a new class, so that the 40 found on the copy can
    // be traced to the guide's generator.
    guideIDs.miNextUniqueID = 40;
    ActingPaletteClass source;
    FillTwoGroupClass(source);
    ActingPaletteClass destination;
    // This palette and the group after it must disappear: CopyTo replaces what the destination
    // holds, and leftovers would show up in the description compared below.
    destination.NewPalette();
    destination.NewGroup(String("Leftover"));
    source.CopyTo(destination, guideIDs, guide.GetOverridablePropsHandle());

    // The destination's next ID ends two per palette above the source's, and its own ID comes from
    // the guide's generator.
    const std::string expected = Describe(source);
    // The comparison works on a second copy, so that evening out the counter does not disturb the
    // destination, whose own counter is still to be checked.
    ActingPaletteClass comparable(destination);
    comparable.miNextUniqueID = source.miNextUniqueID;
    // The description includes the IDs of groups and palettes, so these must be the same in the
    // copy. That keeps each palette's membership ID and the default group ID pointing at the right
    // group.
    EXPECT_EQ(Describe(comparable), expected);
    EXPECT_EQ(destination.miNextUniqueID, source.miNextUniqueID + 2 * source.GetPaletteCount());
    EXPECT_EQ(destination.miUniqueID, 40);
    EXPECT_EQ(guideIDs.miNextUniqueID, 41);
    EXPECT_TRUE(HasOnlyParent(destination, guide));
    ExpectChainedTo(destination, "copy");
    int priority = 0;
    EXPECT_TRUE(destination.GetOverridableProps().GetKeyValue(ActingOverridablePropOwner::kPriorityKey, priority, 0));
    EXPECT_EQ(priority, 5);
    EXPECT_NE(destination.GetPalette(0), source.GetPalette(0));
    EXPECT_NE(destination.GetGroup(0), source.GetGroup(0));
}

TEST_F(ActingTest, CopiesByValueShareNothingWithTheirSource)
{
    TopOwner guide;
    // Held by pointer so that the source can be destroyed while its copies live on.
    auto source = std::make_unique<ActingPaletteClass>();
    source->AddOverridableParent(guide.GetOverridablePropsHandle());
    FillTwoGroupClass(*source);
    const std::string expected = Describe(*source);

    ActingPaletteClass copied(*source);
    ActingPaletteClass assigned;
    // Gives the assignment old content to clear away; if it stayed, the description would differ
    // from the source's.
    assigned.NewPalette()->AddResource(String("old.anm"));
    assigned = *source;
    std::vector<ActingPaletteClass> relocated;
    relocated.push_back(*source);
    relocated.reserve(8);  // moves the element: a copy, then the old one goes

    std::set<const void*> owned;
    // The addresses of the groups, palettes and resources of all four objects go into one set, and
    // an insert fails if any two share one. The element's address is taken after reserve, which
    // may have moved it.
    for (const ActingPaletteClass* c : {source.get(), &copied, &assigned, &relocated[0]}) {
        for (int i = 0; i < c->GetPaletteCount(); ++i) {
            EXPECT_TRUE(owned.insert(c->GetPalette(i)).second);
            for (int r = 0; r < c->GetPalette(i)->GetResourceCount(); ++r)
                EXPECT_TRUE(owned.insert(c->GetPalette(i)->GetResource(r)).second);
        }
        for (int i = 0; i < c->GetGroupCount(); ++i)
            EXPECT_TRUE(owned.insert(c->GetGroup(i)).second);
    }
    // From here on, a copy that still relied on something the source owned would be reading
    // destroyed objects.
    source.reset();
    for (const ActingPaletteClass* c : {&copied, &assigned, &relocated[0]}) {
        EXPECT_EQ(Describe(*c), expected);
        EXPECT_TRUE(HasOnlyParent(*c, guide));
        // Copying must hang the new palettes under the new class and the new resources under the
        // new palettes. Keeping the old links would leave the copies reading keys from the source.
        ExpectChainedTo(*c, "copy by value");
    }
    ActingPalette palette(*copied.GetPalette(0));
    EXPECT_TRUE(HasOnlyParent(palette, copied)) << "a palette copied alone stays under its class";
    EXPECT_NE(palette.GetResource(0), copied.GetPalette(0)->GetResource(0));
}

} // namespace
} // namespace actingtest
