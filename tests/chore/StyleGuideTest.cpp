// Style guides: editing their list of palette classes, the stored form with its upgrade of older
// files and its repairs, damaged files, and what a guide collects and copies.
#include "ActingFixtures.h"
#include "StyleGuideWriters.h"

#include "chore/AutoActingPrefs.h"
#include "foundation/Set.h"

#include <filesystem>

namespace actingtest {
namespace {

using Lines_t = std::vector<std::string>;

// Captured lines come without their line break; the expected texts keep theirs.
Lines_t Stripped(Lines_t lines)
{
    // One trailing break is dropped from a line. The empty check comes first because back() on an
    // empty string is undefined.
    for (std::string& line : lines) {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
    }
    return lines;
}

// Names in list order, so comparing two results checks the order as well as the content.
std::vector<std::string> ClassNames(const StyleGuide& guide)
{
    std::vector<std::string> names;
    for (int i = 0; i < guide.GetPaletteClassCount(); ++i)
        names.emplace_back(guide.GetPaletteClass(i)->mName.c_str());
    return names;
}

// IDs in list order, matching ClassNames position by position. The removal test also uses the
// result to turn an original position into an ID.
std::vector<int32_t> ClassIDs(const StyleGuide& guide)
{
    std::vector<int32_t> ids;
    for (int i = 0; i < guide.GetPaletteClassCount(); ++i)
        ids.push_back(guide.GetPaletteClass(i)->miUniqueID);
    return ids;
}

// Requires exactly one parent per class, and that parent must be this very guide's property set,
// compared by address. A copied class still tied to its source guide would fail. A guide without
// classes passes.
bool ParentedToGuide(const StyleGuide& guide)
{
    for (int i = 0; i < guide.GetPaletteClassCount(); ++i) {
        const PropertySet::ParentList& parents = guide.GetPaletteClass(i)->GetOverridableProps().GetParentList();
        if (parents.size() != 1 || parents.front().GetObject() != &guide.GetOverridableProps())
            return false;
    }
    return true;
}

// The default is stored as an ID, with -1 for none. The test follows it through adding, a refused
// change and an accepted one.
TEST_F(ActingTest, AddingFindingAndChoosingTheDefaultClass)
{
    StyleGuide guide;
    EXPECT_EQ(guide.mDefPaletteClassID, -1);
    EXPECT_TRUE(guide.mbGeneratesLookAts);
    ActingPaletteClass* first = guide.AddPaletteClass(true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(guide.mDefPaletteClassID, first->miUniqueID) << "true makes the only class the default";
    // Passing true again has no effect on the default, because the guide already has one; changing
    // it takes SetDefaultPaletteClass.
    ActingPaletteClass* second = guide.AddPaletteClass(true);
    EXPECT_EQ(guide.mDefPaletteClassID, first->miUniqueID) << "a second class leaves the default";
    EXPECT_NE(first->miUniqueID, second->miUniqueID);
    EXPECT_TRUE(ParentedToGuide(guide));

    StyleGuide other;
    other.AddPaletteClass(false);
    EXPECT_EQ(other.mDefPaletteClassID, -1) << "false never sets a default";

    // An unknown ID is refused with false, and the former default stays in place.
    EXPECT_FALSE(guide.SetDefaultPaletteClass(999));
    EXPECT_EQ(guide.GetDefaultPaletteClass(), first);
    EXPECT_TRUE(guide.SetDefaultPaletteClass(second->miUniqueID));
    EXPECT_EQ(guide.GetDefaultPaletteClass(), second);
    EXPECT_EQ(guide.FindPaletteClassByUID(first->miUniqueID), first);
    EXPECT_EQ(guide.FindPaletteClassByUID(999), nullptr);
}

// The lookup makes two passes in effect: names of all classes first, then alternate names, both
// without regard to case.
TEST_F(ActingTest, NameLookupTriesEveryNameBeforeAnyAlternateName)
{
    StyleGuide guide;
    FillThreeClassGuide(guide);
    // Angry comes before Sad in the list and carries "Sad" as an alternate name, yet "sad" must
    // find the class so named. "villager" matches no name and is found as an alternate. A longer
    // text such as "Calmer" and the empty text match nothing.
    struct Case {
        const char* mAsked;
        const char* mFound;  // null: none
    } cases[] = {
        {"calm", "Calm"},     {"ANGRY", "Angry"}, {"sad", "Sad"},  // a later name beats an earlier alternate
        {"villager", "Angry"}, {"Calmer", nullptr}, {"", nullptr},
    };
    for (const Case& c : cases) {
        ActingPaletteClass* found = guide.FindPaletteClassByName(String(c.mAsked));
        if (c.mFound == nullptr) {
            EXPECT_EQ(found, nullptr) << c.mAsked;
        } else {
            // Stops the test on null, since the next line reads the found class.
            ASSERT_NE(found, nullptr) << c.mAsked;
            EXPECT_EQ(found->mName, String(c.mFound)) << c.mAsked;
        }
    }
}

// Removing the default hands that role to the first class left, with a warning; removing another
// class is silent.
TEST_F(ActingTest, RemovingClassesMovesTheDefaultWithItsWarning)
{
    // In the "every class" case positions 1 and 2 go first and log nothing, as neither is the
    // default. Position 0 then leaves no successor, so the other form of the warning appears and
    // the default ID becomes -1.
    struct Case {
        const char* mWhat;
        std::vector<int> mRemove;  // positions in the original three
        std::vector<std::string> mLeft;
        const char* mDefault;  // null: no default
        Lines_t mLines;
    } cases[] = {
        {"not the default", {1}, {"Calm", "Sad"}, "Calm", {}},
        {"the default",
         {0},
         {"Angry", "Sad"},
         "Angry",
         {"Warning, removing default palette class \"Calm\" in style guide.  Setting new default palette class to "
          "\"Angry\"\n"}},
        {"every class",
         {1, 2, 0},
         {},
         nullptr,
         {"Warning, removing default palette class \"Calm\" in style guide.  No palette classes remain, no default "
          "specified for this style guide\n"}},
        {"an unknown ID", {}, {"Calm", "Angry", "Sad"}, "Calm", {}},
    };
    for (const Case& c : cases) {
        StyleGuide guide;
        FillThreeClassGuide(guide);
        // The IDs are taken before anything is removed, because positions shift: once Angry is
        // gone, Sad sits at position 1.
        const std::vector<int32_t> ids = ClassIDs(guide);
        mCapture.Clear();
        // An ID the guide does not have must change nothing and log nothing. It runs in all the
        // cases and is the whole of the last one.
        guide.RemovePaletteClass(999);
        for (int position : c.mRemove)
            guide.RemovePaletteClass(ids[size_t(position)]);
        EXPECT_EQ(ClassNames(guide), c.mLeft) << c.mWhat;
        if (c.mDefault == nullptr) {
            EXPECT_EQ(guide.mDefPaletteClassID, -1) << c.mWhat;
        } else {
            ASSERT_NE(guide.GetDefaultPaletteClass(), nullptr) << c.mWhat;
            EXPECT_EQ(guide.GetDefaultPaletteClass()->mName, String(c.mDefault)) << c.mWhat;
        }
        EXPECT_EQ(Lines(), Stripped(c.mLines)) << c.mWhat;
    }
}

// The first call adds the class and later calls return the same one, so the count stays at 1.
// Although it is the sole class, it does not become the default.
TEST_F(ActingTest, TheUserClassIsMadeOnceAndNeverTheDefault)
{
    StyleGuide guide;
    ActingPaletteClass* user = guide.GetUserPaletteClass();
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(std::string(user->mName.c_str()), "__uSeR_pAl_cLaSS___");
    EXPECT_EQ(guide.mDefPaletteClassID, -1);
    EXPECT_EQ(guide.GetUserPaletteClass(), user);
    EXPECT_EQ(guide.GetPaletteClassCount(), 1);
}

// A guide takes its defaults while it is constructed, so each stage of the preferences is checked
// with a new guide.
TEST_F(ActingTest, NewGuidesTakeTheActingDefaultsFromThePreferences)
{
    // Collects the six acting keys into one tuple. The numbers start at -1, so a key the guide
    // lacks would show up as -1 in the comparison.
    auto keys = [](StyleGuide& guide) {
        PropertySet& set = guide.GetOverridableProps();
        float fade = -1, pre = -1, post = -1;
        int priority = -1;
        TRange<float> scale, contribution;
        set.GetKeyValue(ActingOverridablePropOwner::kFadeTimeKey, fade);
        set.GetKeyValue(ActingOverridablePropOwner::kPreDelayKey, pre);
        set.GetKeyValue(ActingOverridablePropOwner::kPostDelayKey, post);
        set.GetKeyValue(ActingOverridablePropOwner::kPriorityKey, priority);
        set.GetKeyValue(ActingOverridablePropOwner::kScaleRangeKey, scale);
        set.GetKeyValue(ActingOverridablePropOwner::kContributionRangeKey, contribution);
        return std::make_tuple(fade, pre, post, priority, scale, contribution);
    };
    {
        // Without preferences the keys keep what a new owner gives them.
        StyleGuide guide;
        // A plain owner with freshly created keys serves as the reference, which avoids writing
        // its fade time into the test as a number.
        TopOwner plain;
        plain.CreateOverridableKeys();
        float fade = -1;
        plain.GetOverridableProps().GetKeyValue(ActingOverridablePropOwner::kFadeTimeKey, fade);
        EXPECT_EQ(std::get<0>(keys(guide)), fade);
    }
    PropertySet* prefs = CachedSet("prefs.prop");
    {
        // The preferences now exist but are empty, so these numbers are the fallbacks for the
        // individual keys.
        StyleGuide guide;
        EXPECT_EQ(keys(guide), std::make_tuple(0.25f, 0.0f, 0.0f, 30, TRange<float>(1, 1), TRange<float>(1, 1)))
            << "missing keys take their fallbacks";
    }
    prefs->SetKeyValue(Symbol("Auto-acted Animation Fade Time Default"), 0.5f);
    prefs->SetKeyValue(Symbol("Auto-acted Animation Pre-delay Default"), 0.1f);
    prefs->SetKeyValue(Symbol("Auto-acted Animation Post-delay Default"), 0.2f);
    prefs->SetKeyValue(Symbol("Auto-acted Animation Priority Default"), 7);
    prefs->SetKeyValue(Symbol("Auto-acted Animation Scale Range Default"), TRange<float>(0.5f, 2.0f));
    // A key of the wrong type is a missing key.
    prefs->SetKeyValue(Symbol("Auto-acted Contribution Scale Range Default"), String("wide"));
    // Constructed after the keys are set. Five values come from the preferences, while the
    // contribution range falls back to 1 to 1 because its key holds a string.
    StyleGuide guide;
    EXPECT_EQ(keys(guide),
              std::make_tuple(0.5f, 0.1f, 0.2f, 7, TRange<float>(0.5f, 2.0f), TRange<float>(1, 1)));
}

// Round trip of the current form, with source values that differ from those of a new guide so that
// a member that is not read would be noticed.
TEST_F(ActingTest, ACurrentGuideReadsBackWithItsIDsDefaultAndNextID)
{
    StyleGuide source;
    FillThreeClassGuide(source);
    // The default is moved to the second class; a reader that simply took the first one would fail
    // the ID check below.
    source.SetDefaultPaletteClass(source.GetPaletteClass(1)->miUniqueID);
    source.mbGeneratesLookAts = false;
    source.SetPriority(12);
    const Bytes bytes = WriteGuide(source);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(Lines(), Lines_t());
    EXPECT_TRUE(source.mFlags.Test(StyleGuide::kFlagCountedClasses));
    // Locating the count in the bytes and finding 3 there confirms that the classes are stored
    // behind a counter.
    const int countAt = FindClassCountOffset(bytes);
    ASSERT_GT(countAt, 0);
    EXPECT_EQ(streamtest::GetU32(bytes, size_t(countAt)), 3u);

    StyleGuide back;
    ASSERT_TRUE(ReadGuide(bytes, back));
    EXPECT_EQ(Lines(), Lines_t());
    EXPECT_EQ(ClassNames(back), ClassNames(source));
    EXPECT_EQ(ClassIDs(back), ClassIDs(source));
    EXPECT_EQ(back.mDefPaletteClassID, source.mDefPaletteClassID);
    // Creating the classes during the read draws new IDs, but these are replaced by the stored
    // ones. The counter must go back too, or each round trip would move it on.
    EXPECT_EQ(back.miNextUniqueID, source.miNextUniqueID) << "IDs drawn while reading are given back";
    EXPECT_FALSE(back.mbGeneratesLookAts);
    // After a read the classes are reached through GetPaletteClass and the default through its ID;
    // the older list and index must be left unused.
    EXPECT_TRUE(back.mPaletteClasses.IsEmpty());
    EXPECT_EQ(back.mDefPaletteClassIndex, -1);
    EXPECT_TRUE(ParentedToGuide(back));
    EXPECT_EQ(back.GetPaletteClass(1)->GetPaletteCount(), 2);
    EXPECT_EQ(back.GetPaletteClass(1)->mAlternateNames.GetSize(), 2);
    int priority = 0;
    // The priority was set on the guide, not on the class, so finding 12 here shows that the
    // class's keys reach the guide's through the parent link.
    EXPECT_TRUE(back.GetPaletteClass(0)->GetOverridableProps().GetKeyValue(ActingOverridablePropOwner::kPriorityKey,
                                                                          priority));
    EXPECT_EQ(priority, 12) << "classes inherit the guide's keys";
    // Writing the guide that was read gives the same file byte for byte, which catches any
    // difference the single checks above miss.
    EXPECT_EQ(WriteGuide(back), bytes);
}

// Older files and files needing repair, read: the classes, their IDs, the default and the lines.
TEST_F(ActingTest, ReadingUpgradesAndRepairsWithTheirLines)
{
    // Where an older file also needs a new default, this line comes after that warning, as the
    // upgrade is reported last.
    const std::string updated = "Updated StyleGuide: \"test.bin\" to most recent version.\n";
    // These three files are made by the current writer from guides damaged in memory, since the
    // writer stores the bad values as they are.
    Bytes idZero, noDefault, emptyKeepsDefault;
    {
        StyleGuide g;
        FillThreeClassGuide(g);
        // IDs 1 to 3 are in use, so the reader gives Angry the next one, 4, and the counter moves
        // on to 5.
        g.GetPaletteClass(1)->miUniqueID = 0;
        idZero = WriteGuide(g);
    }
    {
        StyleGuide g;
        FillThreeClassGuide(g);
        // No class has the ID 77, so the first class, Calm with ID 1, becomes the default, with a
        // warning.
        g.mDefPaletteClassID = 77;
        noDefault = WriteGuide(g);
    }
    {
        StyleGuide g;
        // With no classes there is nothing to fall back on, so the 5 is kept silently.
        g.mDefPaletteClassID = 5;
        emptyKeepsDefault = WriteGuide(g);
    }
    // Making the files above logged repairs of the guides in memory; those lines do not belong to
    // the reads.
    mCapture.Clear();
    // The older files give their classes IDs from 4 upwards, and the counter ends at 4 plus 3 for
    // each class: 4 for none, 7 for one, 10 for two and 13 for three. Default index 2 of three
    // therefore becomes ID 6, while index 7 of two is invalid and gives the first class, ID 4.
    struct Case {
        const char* mWhat;
        Bytes mFile;
        std::vector<std::string> mNames;
        std::vector<int32_t> mIDs;
        int32_t mDefault;
        int32_t mNextID;
        Lines_t mLines;
    } cases[] = {
        {"older, default index 2 of three",
         WriteLegacyGuide({"One", "Two", "Three"}, 2),
         {"One", "Two", "Three"},
         {4, 5, 6},
         6,
         // Each upgraded class draws twice: once when added, once when copied into.
         13,
         {updated}},
        {"older, default index 7 of two",
         WriteLegacyGuide({"One", "Two"}, 7),
         {"One", "Two"},
         {4, 5},
         4,
         10,
         {"Warning, invalid default palette class specified for StyleGuide \"test.bin\".  Setting default to be "
          "ActingPaletteClass \"One\"\n",
          updated}},
        {"older, no classes", WriteLegacyGuide({}, 3), {}, {}, -1, 4, {updated}},
        {"older, no default index",
         WriteLegacyGuide({"One"}, -1),
         {"One"},
         {4},
         4,
         7,
         {"Warning, no default palette class specified for StyleGuide \"test.bin\".  Setting default to be "
          "ActingPaletteClass \"One\"\n",
          updated}},
        {"a class with ID 0",
         idZero,
         {"Calm", "Angry", "Sad"},
         {1, 4, 3},
         1,
         5,
         {"Warning: While serializing ActingPaletteClass \"Angry\", unique ID not found.  Updating...\n"}},
        {"no class has the default ID",
         noDefault,
         {"Calm", "Angry", "Sad"},
         {1, 2, 3},
         1,
         4,
         {"Warning, no default palette class specified for StyleGuide \"test.bin\".  Setting default to be "
          "ActingPaletteClass \"Calm\"\n"}},
        {"no classes keeps its default", emptyKeepsDefault, {}, {}, 5, 1, {}},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.mFile.empty()) << c.mWhat;
        // Cleared in each round so that the lines compared belong to this file's read.
        mCapture.Clear();
        StyleGuide guide;
        ASSERT_TRUE(ReadGuide(c.mFile, guide)) << c.mWhat;
        EXPECT_EQ(ClassNames(guide), c.mNames) << c.mWhat;
        EXPECT_EQ(ClassIDs(guide), c.mIDs) << c.mWhat;
        EXPECT_EQ(guide.mDefPaletteClassID, c.mDefault) << c.mWhat;
        EXPECT_EQ(guide.miNextUniqueID, c.mNextID) << c.mWhat;
        EXPECT_EQ(Lines(), Stripped(c.mLines)) << c.mWhat;
        EXPECT_TRUE(guide.mFlags.Test(StyleGuide::kFlagCountedClasses)) << c.mWhat;
        EXPECT_TRUE(guide.mPaletteClasses.IsEmpty()) << c.mWhat;
        EXPECT_EQ(guide.mDefPaletteClassIndex, -1) << c.mWhat;
        EXPECT_TRUE(ParentedToGuide(guide)) << c.mWhat;
        // Written again, the guide reads back without any repair.
        const Bytes again = WriteGuide(guide);
        // The reread must be silent, so anything logged by the write before it is dropped.
        mCapture.Clear();
        StyleGuide reread;
        ASSERT_TRUE(ReadGuide(again, reread)) << c.mWhat;
        // The IDs given out by the first read are now stored in the file, so reading again has to
        // return the same ones.
        EXPECT_EQ(ClassIDs(reread), c.mIDs) << c.mWhat;
        EXPECT_EQ(Lines(), Lines_t()) << c.mWhat;
    }
}

// The writer stores the members first and repairs the guide afterwards, so memory and file differ
// until the guide is written again.
TEST_F(ActingTest, RepairsAfterAWriteChangeTheGuideInMemoryOnly)
{
    StyleGuide guide;
    FillThreeClassGuide(guide);
    // A negative ID counts as missing, just as 0 does in the reading test.
    guide.GetPaletteClass(2)->miUniqueID = -4;
    const Bytes bytes = WriteGuide(guide);
    EXPECT_EQ(Lines(), Stripped(Lines_t{"Warning: While serializing ActingPaletteClass \"Sad\", unique ID not found.  "
                               "Updating...\n"}));
    // The IDs 1 to 3 were drawn when the classes were added, so the repair gives out 4.
    EXPECT_EQ(guide.GetPaletteClass(2)->miUniqueID, 4);
    // The file still holds the bad ID: a reader repairs it again.
    mCapture.Clear();
    StyleGuide back;
    ASSERT_TRUE(ReadGuide(bytes, back));
    // One line, for the one class with a bad ID; the other two are read without a repair.
    EXPECT_EQ(Lines().size(), 1u);
    EXPECT_EQ(back.GetPaletteClass(2)->miUniqueID, 4);
}

// A damaged file must fail as a whole: no classes left in the guide, and the damage line as the
// last one logged.
TEST_F(ActingTest, DamagedGuidesFailWholeWithALine)
{
    StyleGuide source;
    FillThreeClassGuide(source);
    const Bytes whole = WriteGuide(source);
    // The cuts and patches below are placed relative to the class count, so the test stops if it
    // cannot be found.
    const int countAt = FindClassCountOffset(whole);
    ASSERT_GT(countAt, 0);
    const Bytes legacy = WriteLegacyGuide({"One", "Two"}, 0);
    // The count takes four bytes, so cutting two bytes into it leaves half a number. 0xFFFFFFFF is
    // -1 when read as signed; unlike a style guide map, which treats that as empty, a guide must
    // refuse it. The older file is cut too, as it goes through the upgrade.
    struct Case {
        const char* mWhat;
        Bytes mFile;
    } cases[] = {
        {"cut in the members", Bytes(whole.begin(), whole.begin() + countAt / 2)},
        {"cut before the count", Bytes(whole.begin(), whole.begin() + countAt)},
        {"cut in the count", Bytes(whole.begin(), whole.begin() + countAt + 2)},
        {"cut in a class", Bytes(whole.begin(), whole.begin() + long(whole.size()) - 9)},
        {"count too large", WithCount(whole, countAt, 0x7FFFFFFF)},
        {"count negative", WithCount(whole, countAt, 0xFFFFFFFF)},
        {"older file cut short", Bytes(legacy.begin(), legacy.end() - 7)},
    };
    for (const Case& c : cases) {
        mCapture.Clear();
        StyleGuide guide;
        EXPECT_FALSE(ReadGuide(c.mFile, guide)) << c.mWhat;
        // Classes read before the damage was met must not remain, in either of the two lists.
        EXPECT_EQ(guide.GetPaletteClassCount(), 0) << c.mWhat;
        EXPECT_TRUE(guide.mPaletteClasses.IsEmpty()) << c.mWhat;
        const Lines_t lines = Lines();
        ASSERT_FALSE(lines.empty()) << c.mWhat;
        // Other lines may come before it, but the damage line has to be the last.
        EXPECT_EQ(lines.back(), "StyleGuide \"test.bin\" is damaged and cannot be read.") << c.mWhat;
        // A failed read must not claim an upgrade, which matters above all for the older file that
        // was cut short.
        for (const std::string& line : lines)
            EXPECT_EQ(line.find("Updated StyleGuide"), std::string::npos) << c.mWhat;
    }
}

// A copy replaces the target's content, keeps the IDs and has classes of its own, so references by
// ID hold for both guides.
TEST_F(ActingTest, CopiesOwnTheirClassesAndKeepTheirIDs)
{
    StyleGuide source;
    FillThreeClassGuide(source);
    source.SetDefaultPaletteClass(source.GetPaletteClass(2)->miUniqueID);
    source.SetFadeTime(0.75f);
    StyleGuide target;
    // A class the target had before; it has to be gone after the copy, as the names are compared
    // in full.
    target.AddPaletteClass(true)->mName = "Old";
    source.CopyTo(target);
    EXPECT_EQ(ClassNames(target), ClassNames(source));
    EXPECT_EQ(ClassIDs(target), ClassIDs(source));
    EXPECT_EQ(target.mDefPaletteClassID, source.mDefPaletteClassID);
    // The counter is copied along with the IDs, so a class added to the target later does not draw
    // an ID already in use.
    EXPECT_EQ(target.miNextUniqueID, source.miNextUniqueID);
    EXPECT_TRUE(ParentedToGuide(target));
    // The same IDs but different objects: sharing a pointer would tie the copy to the lifetime of
    // the source.
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(target.GetPaletteClass(i), source.GetPaletteClass(i));
    float fade = 0;
    EXPECT_TRUE(target.GetOverridableProps().GetKeyValue(ActingOverridablePropOwner::kFadeTimeKey, fade));
    EXPECT_EQ(fade, 0.75f);
    // Removes Angry from the source. The target must still have three classes, with both of
    // Angry's palettes in place.
    source.RemovePaletteClass(source.GetPaletteClass(1)->miUniqueID);
    EXPECT_EQ(target.GetPaletteClassCount(), 3);
    EXPECT_EQ(target.GetPaletteClass(1)->GetPaletteCount(), 2);
}

// Collecting gathers the names of resources the guide refers to, whether as idle, as transition or
// in a palette.
TEST_F(ActingTest, CollectedNamesAreIdlesTransitionsAndResourcesWithoutTheEmptyName)
{
    StyleGuide guide;
    FillThreeClassGuide(guide);
    Set<String> names;
    // The operation is found through the guide's meta class, and the set is passed as its last
    // argument to receive the names.
    EXPECT_EQ(Meta::PerformOperation(&guide, GetMetaClassDescription<StyleGuide>(), nullptr,
                                     eMetaOp_CollectResourceNames, &names),
              eMetaOp_Succeed);
    // The set iterates in sorted order and holds a name once, so the expected list is alphabetical
    // and free of repeats.
    std::vector<std::string> got;
    for (const String& name : names)
        got.emplace_back(name.c_str());
    EXPECT_EQ(got, (std::vector<std::string>{"angry_idle.chore", "calm_idle.anm", "get_angry.anm", "nod.chore",
                                             "sad_idle.chore", "shout.chore", "stomp.anm", "wave.anm"}));
}

// Reads a guide from the demo data instead of one written by the test, and expects neither repair
// nor upgrade lines.
TEST_F(ActingTest, TheDemoStyleGuideReadsBack)
{
    const Bytes bytes = streamtest::ReadHostFile(std::string(ZARN_DEMO_DATA) + "/demo.style");
    ASSERT_FALSE(bytes.empty());
    StyleGuide guide;
    ASSERT_TRUE(ReadGuide(bytes, guide));
    EXPECT_EQ(Lines(), Lines_t());
    EXPECT_EQ(ClassNames(guide), (std::vector<std::string>{"Calm", "Angry"}));
    ASSERT_NE(guide.GetDefaultPaletteClass(), nullptr);
    EXPECT_EQ(guide.GetDefaultPaletteClass()->mName, String("Calm"));
    // The class is named Angry, so "mad" can be found only through an alternate name, and without
    // regard to case.
    EXPECT_EQ(guide.FindPaletteClassByName(String("mad")), guide.GetPaletteClass(1));
    ActingPaletteGroup* tense = guide.GetPaletteClass(0)->FindGroupByName(String("Tense"));
    ASSERT_NE(tense, nullptr);
    EXPECT_EQ(tense->mIdleTransitionTimeOverride, 2.0f);
    Set<String> names;
    // Calls the guide's own operation directly, without the dispatch the previous test uses; the
    // two descriptions are not needed here and are null.
    StyleGuide::MetaOperation_CollectResourceNames(&guide, nullptr, nullptr, &names);
    std::vector<std::string> got;
    for (const String& name : names)
        got.emplace_back(name.c_str());
    EXPECT_EQ(got, (std::vector<std::string>{"demo_angry.anm", "demo_calm.anm", "demo_tense.anm"}));
    // Each collected name must also be a file with content beside the guide, so a renamed or
    // forgotten idle in the demo data fails here.
    for (const std::string& idle : got)
        EXPECT_FALSE(streamtest::ReadHostFile(std::string(ZARN_DEMO_DATA) + "/" + idle).empty()) << idle;
}

TEST_F(ActingTest, TheDefaultActingPreferencesAreWrittenReadOnly)
{
    // The folder is created on the host first; the scan then makes the virtual directory aware of
    // it before anything is saved there.
    std::filesystem::create_directories(mFolder.Host("Properties/Preferences"));
    mFolder.Directory().ScanSubFolders();
    // The first run creates the file and leaves it read-only; the second has to replace that file,
    // which a plain open for writing could not do.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(WriteDefaultAutoActingPrefs()) << "a read-only file from the run before is replaced " << run;
        const auto permissions =
            std::filesystem::status(mFolder.Host("Properties/Preferences/prefs_auto_acting.prop")).permissions();
        // The owner's write permission must be gone after both runs, so replacing the file also
        // has to protect it again.
        EXPECT_EQ(permissions & std::filesystem::perms::owner_write, std::filesystem::perms::none) << run;
    }
    // The file is read back under its virtual path, while the permission check above used the host
    // path of the same file.
    Handle<PropertySet> saved(String("c:\\save\\Properties\\Preferences\\prefs_auto_acting.prop"));
    ASSERT_NE(saved.GetObject(), nullptr);
    // Counts the set's own keys, so adding or dropping a default preference means changing this
    // number as well.
    EXPECT_EQ(saved->GetOwnKeyCount(), 24);
    // The starting values differ from the expected ones, so a key that was found but not copied
    // out would show. The agent starts as "x" because its stored default is the empty string.
    float fade = 0, pause = 0, talking = 0;
    int priority = 0, base = 0;
    bool validate = false;
    TRange<float> scale(0, 0);
    String agent("x");
    EXPECT_TRUE(saved->GetKeyValue(Symbol("Auto-acted Animation Fade Time Default"), fade));
    EXPECT_TRUE(saved->GetKeyValue(Symbol("Acting-Command Pause Default Length"), pause));
    EXPECT_TRUE(saved->GetKeyValue(Symbol("Talking Idle Transition Time"), talking));
    EXPECT_TRUE(saved->GetKeyValue(Symbol("Auto-acted Animation Priority Default"), priority));
    EXPECT_TRUE(saved->GetKeyValue(Symbol("Procedural Look At Base Priority"), base));
    EXPECT_TRUE(saved->GetKeyValue(Symbol("Validate Voice before Auto-acting"), validate));
    EXPECT_TRUE(saved->GetKeyValue(Symbol("Auto-acted Contribution Scale Range Default"), scale));
    EXPECT_TRUE(saved->GetKeyValue(Symbol("Style Guide Preview Agent"), agent));
    EXPECT_EQ(std::make_tuple(fade, pause, talking, priority, base, validate, scale, agent),
              std::make_tuple(0.25f, 2.0f, 0.1f, 30, 50, true, TRange<float>(1, 1), String()));
    saved.Reset();
}

} // namespace
} // namespace actingtest
