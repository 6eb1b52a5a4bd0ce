// Style guide references and style guide maps: naming a class and a group by ID, the upgrade of
// references stored by position, the "sgm" file, and redirecting a reference through the map the
// preferences name.
#include "ActingFixtures.h"
#include "StyleGuideWriters.h"

#include "chore/StyleGuideMapper.h"
#include "chore/StyleGuideRef.h"

#include <cstring>

namespace actingtest {
namespace {

// Takes the lines by value, so the caller's list keeps its breaks. One trailing break is dropped
// from a line, and an empty line is skipped because back() needs at least one character.
std::vector<std::string> NoBreaks(std::vector<std::string> lines)
{
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
    }
    return lines;
}

// Adds guides and maps to the cache under a name, so that handles made from that name in the tests
// reach objects built in memory.
class StyleRefTest : public ActingTest {
protected:
    // Returns the cached object itself: classes added through the pointer afterwards are seen by
    // references that resolve the name.
    StyleGuide* CachedGuide(const char* name)
    {
        auto* guide = static_cast<StyleGuide*>(GetMetaClassDescription<StyleGuide>()->New());
        mCache->AddCachedObject(String(name), guide);
        return guide;
    }
    // The map may be filled after it is cached, as the override tests do, because they keep
    // writing through this pointer.
    StyleGuideMapper* CachedMap(const char* name)
    {
        auto* map = static_cast<StyleGuideMapper*>(GetMetaClassDescription<StyleGuideMapper>()->New());
        mCache->AddCachedObject(String(name), map);
        return map;
    }
};

// Walks one reference through its states in order: no guide, a guide with an unknown class ID,
// valid IDs, and unknown IDs again.
TEST_F(StyleRefTest, ClassesAndGroupsAreNamedByIDsTheGuideHas)
{
    StyleGuide* guide = CachedGuide("hero.style");
    FillThreeClassGuide(*guide);
    ActingPaletteClass* angry = guide->GetPaletteClass(1);
    // Both expected texts come without a line break, since the captured lines are compared as they
    // stand.
    const std::string missingClass = "StyleGuideRef::SetPaletteClassUID: Warning, palette class with id \"99\" does "
                                     "not exist in style guide \"hero.style\".  Setting to uninitialized...";
    const std::string missingGroup = "StyleGuideRef::SetPaletteClassGroupUID: Warning, palette class group with id "
                                     "\"99\" does not exist in style guide \"hero.style\".  Setting to "
                                     "uninitialized...";
    StyleGuideRef ref;
    EXPECT_FALSE(ref.HasPaletteClass());
    // With no guide there is nothing to check the ID against, so 99 is kept and no warning is
    // logged.
    ref.SetPaletteClassUID(99);
    ref.SetPaletteClassGroupUID(99);
    EXPECT_EQ(ref.mPaletteClassUID, 99) << "without a guide the ID stays";
    EXPECT_EQ(ref.mPaletteClassGroupUID, 99);
    EXPECT_EQ(Lines(), std::vector<std::string>());

    // Setting the guide replaces the class ID 99 with the guide's default class, but does not look
    // at the group ID.
    ref.SetStyleGuide(Handle<StyleGuide>(String("hero.style")));
    EXPECT_EQ(ref.mPaletteClassUID, guide->mDefPaletteClassID);
    EXPECT_EQ(ref.mPaletteClassGroupUID, 99) << "the group is left as it was";
    EXPECT_EQ(ref.GetPaletteClass(), guide->GetDefaultPaletteClass());

    ref.SetPaletteClassUID(angry->miUniqueID);
    EXPECT_EQ(ref.GetPaletteClass(), angry);
    // GetGroup takes a position while the reference stores the group's own ID, so the ID is read
    // from the group first.
    const int32_t angryGroup = angry->GetGroup(1)->miUniqueID;
    ref.SetPaletteClassGroupUID(angryGroup);
    EXPECT_EQ(ref.mPaletteClassGroupUID, angryGroup);
    EXPECT_EQ(Lines(), std::vector<std::string>());

    // The group is tested while the class is still valid, so its ID is looked up inside a known
    // class. The class is invalidated after that, which is why the group's warning comes first in
    // the expected lines.
    ref.SetPaletteClassGroupUID(99);
    EXPECT_EQ(ref.mPaletteClassGroupUID, -1);
    ref.SetPaletteClassUID(99);
    EXPECT_EQ(ref.mPaletteClassUID, -1);
    EXPECT_FALSE(ref.HasPaletteClass());
    EXPECT_EQ(Lines(), (std::vector<std::string>{missingGroup, missingClass}));

    // A copy resolves to the same class and group and holds its own flags.
    ref.SetPaletteClassUID(angry->miUniqueID);
    ref.SetPaletteClassGroupUID(angryGroup);
    // The flags are true and false, while the copy starts with a single false. Two entries with
    // true in front therefore prove that assignment replaced the old array instead of adding to
    // it.
    ref.mPalettesUsed.Add(true);
    ref.mPalettesUsed.Add(false);
    StyleGuideRef copy;
    copy.mPalettesUsed.Add(false);
    copy = ref;
    // Changed after the assignment: if the copy shared the array, its first flag would turn false
    // too.
    ref.mPalettesUsed[0] = false;
    EXPECT_EQ(copy.GetPaletteClass(), angry);
    EXPECT_EQ(copy.mPaletteClassGroupUID, angryGroup);
    ASSERT_EQ(copy.mPalettesUsed.GetSize(), 2);
    EXPECT_TRUE(copy.mPalettesUsed[0]);
}

// A reference stored by position carries an index of 0 or more. Reading turns that position into
// the class's ID when the guide can be loaded, and sets the index to -1 in every case listed.
TEST_F(StyleRefTest, ReferencesStoredByPositionAreUpgraded)
{
    StyleGuide* guide = CachedGuide("hero.style");
    FillThreeClassGuide(*guide);
    const std::string updated = "Updated StyleGuideRef to most recent version.";
    const std::string bad = "Warning, bad ActingPaletteClass index in StyleGuideRef object.  Using default "
                            "ActingPaletteClass";
    // The guide's classes have the IDs 1, 2 and 3, so position 2 becomes ID 3. Position 7 is past
    // the end and gives the default class, ID 1, with a warning before the upgrade line. Where no
    // guide can be reached, position 1 cannot be translated and the stored ID 5 stays.
    struct Case {
        const char* mWhat;
        const char* mGuide;
        int32_t mIndex;
        int32_t mStoredUID;
        int32_t mExpectedUID;
        std::vector<std::string> mLines;
    } cases[] = {
        {"current", "hero.style", -1, 2, 2, {}},
        {"a valid position", "hero.style", 2, -1, 3, {updated}},
        {"a position past the end", "hero.style", 7, -1, 1, {bad, updated}},
        {"no guide", "", 1, 5, 5, {updated}},
        {"a guide that does not load", "gone.style", 1, 5, 5, {updated}},
    };
    for (const Case& c : cases) {
        StyleGuideRef source;
        // The handle is left empty for an empty name, so that case has no guide at all, unlike the
        // guide that does not load.
        if (c.mGuide[0] != '\0')
            source.mhStyleGuide = Handle<StyleGuide>(String(c.mGuide));
        // The members are written directly, as SetPaletteClassUID would check the ID and could
        // change it.
        source.mPaletteClassUID = c.mStoredUID;
        source.mPaletteClassIndex = c.mIndex;
        // One flag is stored so that the size check below shows the array survives the round trip.
        source.mPalettesUsed.Add(true);
        // The writer stores the members as they are and only then upgrades the source.
        const Bytes bytes = WriteObject(&source, GetMetaClassDescription<StyleGuideRef>());
        ASSERT_FALSE(bytes.empty()) << c.mWhat;
        // Writing can log its own upgrade line for the source; it is dropped here so that the
        // lines compared below come from the read alone.
        mCapture.Clear();
        StyleGuideRef back;
        ASSERT_TRUE(ReadObject(bytes, &back, GetMetaClassDescription<StyleGuideRef>())) << c.mWhat;
        EXPECT_EQ(back.mPaletteClassUID, c.mExpectedUID) << c.mWhat;
        EXPECT_EQ(back.mPaletteClassIndex, -1) << c.mWhat;
        EXPECT_EQ(back.mhStyleGuide.GetObjectName(), String(c.mGuide)) << c.mWhat;
        EXPECT_EQ(back.mPalettesUsed.GetSize(), 1) << c.mWhat;
        EXPECT_EQ(Lines(), c.mLines) << c.mWhat;
    }
}

// A map file holding the given (key, value) names in key order, the second key patched to the
// first's name when repeat is set.
Bytes WriteMap(const std::vector<std::pair<const char*, const char*>>& entries)
{
    StyleGuideMapper map;
    for (const auto& [key, value] : entries) {
        Handle<StyleGuide> k;
        // An empty name leaves the default handle as the key, which is how the tests store an
        // entry for no guide.
        if (key[0] != '\0')
            k = Handle<StyleGuide>(String(key));
        map.mStyleGuideMap[k] = Handle<StyleGuide>(String(value));
    }
    return WriteObject(&map, GetMetaClassDescription<StyleGuideMapper>());
}

// Overwrites the first match in place and leaves later ones alone. Both texts must have the same
// length, since neither the file's size nor a stored length is adjusted; a text that is not found
// leaves the bytes as they were.
Bytes Replace(Bytes bytes, const std::string& from, const std::string& to)
{
    for (size_t i = 0; i + from.size() <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, from.data(), from.size()) == 0) {
            std::memcpy(bytes.data() + i, to.data(), to.size());
            break;
        }
    }
    return bytes;
}

// Names that differ only in case are one entry of the object cache, so they are one key here.
// The map's count sits before the first key's name and its length.
int MapCountOffset(const Bytes& bytes, const std::string& firstKey)
{
    // The search starts at 8 so that the result cannot be negative on a match: four bytes of count
    // and four of name length lie before the name. A name found at 20 gives a count at 12 and a
    // length at 16.
    for (size_t i = 8; i + firstKey.size() <= bytes.size(); ++i) {
        if (std::memcmp(bytes.data() + i, firstKey.data(), firstKey.size()) == 0)
            return int(i) - 8;
    }
    return -1;
}

// Covers the map's stored form: a repeated key, the empty key, counts that mean an empty map, and
// damage that must make the read fail.
TEST_F(StyleRefTest, MapFilesKeepTheLastOfARepeatedKey)
{
    // A map in memory cannot hold one key twice, so the file is written with k1 and k2 and the
    // second name is then patched. The reader meets k1 with one.style and later k1 with two.style,
    // and the later value has to win.
    const Bytes bytes = Replace(WriteMap({{"k1.style", "one.style"}, {"k2.style", "two.style"},
                                          {"", "none.style"}}),
                                "k2.style", "k1.style");
    StyleGuideMapper map;
    ASSERT_TRUE(ReadObject(bytes, &map, GetMetaClassDescription<StyleGuideMapper>()));
    std::vector<std::pair<std::string, std::string>> got;
    // The map iterates in key order, so the entry for the empty name comes first in the expected
    // list.
    for (const auto& [key, value] : map.mStyleGuideMap)
        got.emplace_back(key.GetObjectName().c_str(), value.GetObjectName().c_str());
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"", "none.style"}, {"k1.style", "two.style"}}));
    EXPECT_TRUE(map.mStyleGuideMap.begin()->first.IsEmpty()) << "an empty name is the empty handle";

    using GuideMap = Map<Handle<StyleGuide>, Handle<StyleGuide>>;
    // The name is compared character by character, including the spaces between closing brackets,
    // so a change in how it is spelled shows up here.
    EXPECT_EQ(GetMetaClassDescription<GuideMap>()->mpTypeInfoName,
              std::string("class Map<class Handle<class StyleGuide>,class Handle<class StyleGuide>,struct "
                          "std::less<class Handle<class StyleGuide> > >"));

    // A count of 0 or less is an empty map, whatever follows.
    const Bytes one = WriteMap({{"k1.style", "one.style"}});
    // As signed 32-bit numbers the last two are -1 and the lowest negative value. The entry's
    // bytes still follow the patched count, and the read must succeed without using them.
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        StyleGuideMapper empty;
        ASSERT_TRUE(ReadObject(WithCount(one, MapCountOffset(one, "k1.style"), count), &empty,
                               GetMetaClassDescription<StyleGuideMapper>()))
            << count;
        EXPECT_TRUE(empty.mStyleGuideMap.empty()) << count;
    }

    // Damaged maps fail with a line.
    const Bytes whole = WriteMap({{"k1.style", "one.style"}});
    // Makes sure the offset really points at the count, which is 1 for this file; otherwise the
    // patches below would damage some other field.
    ASSERT_EQ(streamtest::GetU32(whole, size_t(MapCountOffset(whole, "k1.style"))), 1u);
    // One file loses its last three bytes, one claims far more entries than it holds, and one
    // claims 2 where only 1 follows.
    for (const Bytes& damaged : {Bytes(whole.begin(), whole.end() - 3),
                                 WithCount(whole, MapCountOffset(whole, "k1.style"), 0x7FFFFFFF),
                                 WithCount(whole, MapCountOffset(whole, "k1.style"), 2)}) {
        // Cleared for each file so that a line from an earlier failure cannot satisfy the check.
        mCapture.Clear();
        StyleGuideMapper broken;
        EXPECT_FALSE(ReadObject(damaged, &broken, GetMetaClassDescription<StyleGuideMapper>()));
        EXPECT_FALSE(Lines().empty());
    }
}

// The lookup depends on the preferences, on the key in them and on the map it names, so the test
// adds these one at a time and checks the answer and the lines at each stage.
TEST_F(StyleRefTest, OverridesComeFromTheMapThePreferencesName)
{
    const std::string noMap = "warning: style guide map not specified in prefs";
    const Handle<StyleGuide> hero(String("hero.style"));
    EXPECT_TRUE(StyleGuideMapper::GetOverride(hero).IsEmpty()) << "no preferences: no warning";
    EXPECT_EQ(Lines(), std::vector<std::string>());
    // The set now exists but lacks the map's key, which is the case that warns.
    PropertySet* prefs = CachedSet("prefs.prop");
    EXPECT_TRUE(StyleGuideMapper::GetOverride(hero).IsEmpty());
    EXPECT_TRUE(StyleGuideMapper::GetOverride(hero).IsEmpty());
    EXPECT_EQ(Lines(), (std::vector<std::string>{noMap, noMap})) << "the warning comes every time";
    mCapture.Clear();

    prefs->SetKeyValue(Symbol("Style Guide Override Map"), String("missing.sgm"));
    EXPECT_TRUE(StyleGuideMapper::GetOverride(hero).IsEmpty()) << "a map that does not load";
    prefs->SetKeyValue(Symbol("Style Guide Override Map"), String("acting.sgm"));
    StyleGuideMapper* map = CachedMap("acting.sgm");
    // Drops whatever the failed load logged; from here on, lookups through a present map are
    // expected to be silent.
    mCapture.Clear();
    map->mStyleGuideMap[hero] = Handle<StyleGuide>(String("villain.style"));
    // The empty handle is a key like any other, so asking without a guide can still give an
    // answer.
    map->mStyleGuideMap[Handle<StyleGuide>()] = Handle<StyleGuide>(String("nobody.style"));
    struct Case {
        const char* mAsked;  // "" for the empty handle
        const char* mAnswer;  // "" for none
    } cases[] = {
        {"hero.style", "villain.style"},  // returned although it does not load
        {"", "nobody.style"},
        {"other.style", ""},
    };
    for (const Case& c : cases) {
        Handle<StyleGuide> asked;
        if (c.mAsked[0] != '\0')
            asked = Handle<StyleGuide>(String(c.mAsked));
        EXPECT_EQ(StyleGuideMapper::GetOverride(asked).GetObjectName(), String(c.mAnswer)) << c.mAsked;
    }
    EXPECT_EQ(Lines(), std::vector<std::string>());
}

// Redirecting changes both the guide and the class, so the two guides are built to tell apart a
// match by default, by name and by alternate name.
TEST_F(StyleRefTest, AReferenceIsRedirectedOnceByDefaultOrByName)
{
    StyleGuide* hero = CachedGuide("hero.style");
    FillThreeClassGuide(*hero);  // Calm (default), Angry (alternate "Sad"), Sad
    StyleGuide* villain = CachedGuide("villain.style");
    // Added first, so Brooding is the default; the later calls also pass true, but a guide that
    // has a default keeps it.
    NameClass(*villain->AddPaletteClass(true), "Brooding", "brood.anm");
    NameClass(*villain->AddPaletteClass(true), "ANGRY", "rage.anm");
    ActingPaletteClass* villainSadAlias = villain->AddPaletteClass(true);
    NameClass(*villainSadAlias, "Gloomy", "gloom.anm");
    // Would match the hero's class Sad if alternate names counted. The third case expects that
    // reference to stay where it is.
    villainSadAlias->mAlternateNames.AppendElement(String("Sad"));
    CachedSet("prefs.prop")->SetKeyValue(Symbol("Style Guide Override Map"), String("acting.sgm"));
    StyleGuideMapper* map = CachedMap("acting.sgm");
    map->mStyleGuideMap[Handle<StyleGuide>(String("hero.style"))] = Handle<StyleGuide>(String("villain.style"));
    mCapture.Clear();

    struct Case {
        int mHeroClass;
        const char* mGuideAfter;
        const char* mClassAfter;
        bool mOverridden;
    } cases[] = {
        {0, "villain.style", "Brooding", true},  // default to default, names aside
        {1, "villain.style", "ANGRY", true},     // by name, case aside
        {2, "hero.style", "Sad", false},         // alternate names are not consulted
    };
    for (const Case& c : cases) {
        StyleGuideRef ref;
        ref.SetStyleGuide(Handle<StyleGuide>(String("hero.style")));
        ref.SetPaletteClassUID(hero->GetPaletteClass(c.mHeroClass)->miUniqueID);
        // Written directly, past the check in SetPaletteClassGroupUID, so that an unchanged 42
        // shows the redirect does not touch the group.
        ref.mPaletteClassGroupUID = 42;
        // The first call returns the reference, so a second attempt can follow at once. No entry
        // for villain.style exists yet, so that attempt has nowhere further to go; the block after
        // the loop covers the case where one does.
        ref.ApplyStyleGuideOverrideChained().ApplyStyleGuideOverride();
        EXPECT_EQ(ref.mhStyleGuide.GetObjectName(), String(c.mGuideAfter)) << c.mHeroClass;
        // Checked before the name is read, since a class ID that does not resolve in the new guide
        // would give null.
        ASSERT_NE(ref.GetPaletteClass(), nullptr) << c.mHeroClass;
        EXPECT_EQ(ref.GetPaletteClass()->mName, String(c.mClassAfter)) << c.mHeroClass;
        EXPECT_EQ(ref.mOverridden, c.mOverridden) << c.mHeroClass;
        EXPECT_EQ(ref.mPaletteClassGroupUID, 42) << c.mHeroClass;
    }
    // Once overridden, a reference is not redirected again, even to a map that would apply.
    StyleGuideRef ref;
    // Selects the villain's default class, Brooding, which the reverse entry below could carry to
    // the hero's default.
    ref.SetStyleGuide(Handle<StyleGuide>(String("villain.style")));
    ref.mOverridden = true;
    map->mStyleGuideMap[Handle<StyleGuide>(String("villain.style"))] = Handle<StyleGuide>(String("hero.style"));
    ref.ApplyStyleGuideOverride();
    EXPECT_EQ(ref.mhStyleGuide.GetObjectName(), String("villain.style"));
    // Neither a redirect nor a refused one logs anything, so the capture must still be empty after
    // the whole test.
    EXPECT_EQ(NoBreaks(Lines()), std::vector<std::string>());
}

} // namespace
} // namespace actingtest
