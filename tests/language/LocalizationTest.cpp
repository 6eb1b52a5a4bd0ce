// The localization registry, the LocalizeInfo key and its conversions, the language table and
// the active localization made from the preference "Open Localizations".
#include "LanguageTestEnv.h"

#include "language/LanguageTable.h"
#include "language/graph/LocalizationRegistry.h"
#include "language/LocalizeInfo.h"
#include "meta/MetaSerializeTestUtil.h"
#include "meta/DirectoryWin32.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using languagetest::LanguageEnv;

// Fills both maps directly, which allows gaps and chosen indices that AddFlag would not give. The
// two maps must mirror each other, as lookups by name and by index each use their own.
LocalizationRegistry Registry(std::initializer_list<std::pair<const char*, int>> names)
{
    LocalizationRegistry registry;
    for (auto [name, index] : names) {
        registry.mFlagIndexMap[String(name)] = index;
        registry.mFlagIndexMapReverse[index] = String(name);
    }
    return registry;
}

// Uses up every index. Starting from an empty registry, each name gets the index in its own
// number, so "cut23" is at 23.
LocalizationRegistry FullRegistry()
{
    LocalizationRegistry registry;
    for (int i = 0; i < LocalizationRegistry::kMaxLocalizations; ++i)
        registry.AddFlag(String("cut") + String::ConstructFromInt(i));
    return registry;
}

// The language goes into the low byte and localization i into bit 8 + i, so Key(1, {0}) is the
// word 0x101.
LocalizeInfo Key(int language, std::initializer_list<int> localizations)
{
    LocalizeInfo info;
    info.SetLanguage(uint8_t(language));
    for (int index : localizations)
        info.SetLocalization(index, true);
    return info;
}

}  // namespace

TEST(LocalizationRegistry, AddFlagTakesTheLowestFreeIndex)
{
    // Indices 0 and 2 are taken, so the new name fills the gap at 1 instead of going to 3.
    LocalizationRegistry gap = Registry({{"uncut", 0}, {"extra", 2}});
    EXPECT_EQ(gap.AddFlag(String("late")), 1);
    EXPECT_EQ(gap.GetFlagIndex(String("late")), 1);
    EXPECT_EQ(gap.GetFlagName(1), "late");
    EXPECT_EQ(Registry({{"a", 0}, {"b", 1}, {"d", 3}}).AddFlag(String("c")), 2);

    LocalizationRegistry full = FullRegistry();
    EXPECT_EQ(full.GetFlagIndex(String("cut23")), 23);
    // A full registry answers -1 and keeps its maps as they were.
    EXPECT_EQ(full.AddFlag(String("one more")), -1);
    EXPECT_FALSE(full.HasFlag(String("one more")));
    EXPECT_EQ(full.mFlagIndexMap.size(), 24u);

    EXPECT_EQ(gap.GetFlagIndex(String("UNCUT")), -1);  // names are exact
    EXPECT_EQ(gap.GetFlagName(7), "");
    gap.Clear();
    EXPECT_TRUE(gap.mFlagIndexMap.empty());
    EXPECT_TRUE(gap.mFlagIndexMapReverse.empty());
}

TEST(LocalizationRegistry, RegisterLocalizationKeepsTheIndexANameHolds)
{
    LocalizationRegistry registry = Registry({{"a", 0}, {"b", 1}, {"d", 3}});
    // The new name takes the free index 2, while "b" keeps its 1 without a second entry, which
    // makes four entries in all.
    EXPECT_EQ(registry.RegisterLocalization(String("c")), 2);
    EXPECT_EQ(registry.RegisterLocalization(String("b")), 1);
    EXPECT_EQ(registry.mFlagIndexMapReverse.size(), 4u);
    EXPECT_EQ(registry.GetLocalizationIndex(String("c")), 2);
    EXPECT_EQ(registry.GetLocalizationName(3), "d");
    LocalizationRegistry full = FullRegistry();
    EXPECT_EQ(full.RegisterLocalization(String("the 25th")), -1);
}

TEST(LocalizationRegistry, MergeFromAddsWhatIsMissing)
{
    LocalizationRegistry target = Registry({{"uncut", 0}});
    // Starts as true so that the false below must have been written by MergeFrom.
    bool added = true;
    EXPECT_TRUE(target.MergeFrom(Registry({{"uncut", 5}}), added));
    EXPECT_FALSE(added);
    EXPECT_TRUE(target.MergeFrom(Registry({{"uncut", 5}, {"director", 6}}), added));
    EXPECT_TRUE(added);
    // Indices in the source do not carry over: "director" had 6 there and gets the lowest free one
    // here, 1.
    EXPECT_EQ(target.GetFlagIndex(String("director")), 1);

    LocalizationRegistry full = FullRegistry();
    // "cut3" is already present and "new" finds no room, so the merge fails and reports nothing
    // added.
    EXPECT_FALSE(full.MergeFrom(Registry({{"cut3", 0}, {"new", 1}}), added));
    EXPECT_FALSE(added);
}

// A scratch folder mounted as "c:\\stored\\" for writing and reading stream files.
class StoredFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp puts the real name in place of the X characters.
        char pattern[] = "/tmp/zarn-lang-XXXXXX";
        mHost = mkdtemp(pattern);
        mFolder = std::make_unique<DirectoryWin32>(String("c:\\stored\\"), String(mHost.c_str()));
        mFiles.AddDirectory(mFolder.get(), false);
        Meta::InitializeTypes();
    }
    void TearDown() override
    {
        // The file system was given a plain pointer, and mFolder, declared after mFiles, is
        // destroyed before it. Taking the folder out first leaves no pointer to a destroyed
        // object.
        mFiles.RemoveDirectoryA(mFolder.get());
        std::filesystem::remove_all(mHost);
    }

    ConsoleCapture mQuiet;
    std::string mHost;
    FileSysBase mFiles;
    std::unique_ptr<DirectoryWin32> mFolder;
};

TEST_F(StoredFiles, ARegistryStoresBothMapsMemberByMember)
{
    LocalizationRegistry written = Registry({{"uncut", 0}, {"b", 2}});
    ASSERT_EQ(metatest::WriteObject("c:\\stored\\r.bin", &written, GetMetaClassDescription<LocalizationRegistry>()),
              eMetaOp_Succeed);
    // A block's size counts its own four bytes, and a string is a four-byte length and its
    // characters. The first map is 4 + 4 + 9 + 13 = 30 bytes.
    streamtest::Bytes expected;
    // Each map in its own block: the count, then the pairs in key order.
    streamtest::PutU32(expected, 4 + 4 + (4 + 1 + 4) + (4 + 5 + 4));
    streamtest::PutU32(expected, 2);
    // "b" comes first although "uncut" was added before it, because this map is ordered by name.
    // The reverse map below is ordered by index and so begins with "uncut" at 0.
    streamtest::PutString(expected, "b");
    streamtest::PutU32(expected, 2);
    streamtest::PutString(expected, "uncut");
    streamtest::PutU32(expected, 0);
    streamtest::PutU32(expected, 4 + 4 + (4 + 4 + 5) + (4 + 4 + 1));
    streamtest::PutU32(expected, 2);
    streamtest::PutU32(expected, 0);
    streamtest::PutString(expected, "uncut");
    streamtest::PutU32(expected, 2);
    streamtest::PutString(expected, "b");
    bool exact = false;
    EXPECT_EQ(metatest::ReadBody("c:\\stored\\r.bin", int(expected.size()), &exact), expected);
    EXPECT_TRUE(exact);

    // Reading into an empty registry shows that both maps come from the file.
    LocalizationRegistry read;
    ASSERT_EQ(metatest::ReadObject("c:\\stored\\r.bin", &read, GetMetaClassDescription<LocalizationRegistry>()),
              eMetaOp_Succeed);
    EXPECT_EQ(read.mFlagIndexMap, written.mFlagIndexMap);
    EXPECT_EQ(read.mFlagIndexMapReverse, written.mFlagIndexMapReverse);
}

TEST_F(StoredFiles, RangesAreTwoInt32WithoutABlock)
{
    MetaClassDescription* type = GetMetaClassDescription<TextRange>();
    EXPECT_STREQ(type->GetTypeName().c_str(), "Range");
    EXPECT_NE(type->mFlags & MetaFlag_NoBlock, 0u);
    DCArray<TextRange> written;
    written.AppendElement(TextRange(3, 9));
    written.AppendElement(TextRange(-1, 70000));
    ASSERT_EQ(metatest::WriteObject("c:\\stored\\ranges.bin", &written, GetMetaClassDescription<DCArray<TextRange>>()),
              eMetaOp_Succeed);
    streamtest::Bytes expected;
    // The count 2 and then the four numbers, with no size before either range. The -1 is stored as
    // 0xFFFFFFFF.
    for (uint32_t v : {2u, 3u, 9u, 0xFFFFFFFFu, 70000u})
        streamtest::PutU32(expected, v);
    bool exact = false;
    EXPECT_EQ(metatest::ReadBody("c:\\stored\\ranges.bin", int(expected.size()), &exact), expected);
    EXPECT_TRUE(exact);
    // A key written by a LocalizeInfo is its one word.
    LocalizeInfo key(0x00000203u);
    ASSERT_EQ(metatest::WriteObject("c:\\stored\\key.bin", &key, GetMetaClassDescription<LocalizeInfo>()),
              eMetaOp_Succeed);
    streamtest::Bytes word;
    streamtest::PutU32(word, 0x203);
    EXPECT_EQ(metatest::ReadBody("c:\\stored\\key.bin", 4, &exact), word);
    EXPECT_TRUE(exact);
}

TEST(LocalizeInfo, TheWordHoldsALanguageByteAndLocalizationBits)
{
    // The low byte gives language 3. The rest, 0xA00, is bits 9 and 11, which are localizations 1
    // and 3.
    LocalizeInfo info(0x00000A03u);
    EXPECT_EQ(info.GetLanguage(), 3);
    EXPECT_TRUE(info.HasLocalization(1));
    EXPECT_TRUE(info.HasLocalization(3));
    EXPECT_FALSE(info.HasLocalization(0));
    info.SetLanguage(12);
    info.SetLocalization(23, true);
    info.SetLocalization(1, false);
    // Language 12 is 0x0C, localization 23 is the top bit, and localization 3 remains as 0x800
    // after 1 was cleared.
    EXPECT_EQ(info.GetWord(), 0x8000080Cu);
    // Indices no bit stands for change nothing.
    info.SetLocalization(24, true);
    info.SetLocalization(-1, true);
    EXPECT_EQ(info.GetWord(), 0x8000080Cu);
    EXPECT_FALSE(info.HasLocalization(40));
    info.ClearLocalizations();
    // Only the localization bits go; the language byte stays until Clear.
    EXPECT_EQ(info.GetWord(), 0x0Cu);
    info.Clear();
    EXPECT_EQ(info.GetWord(), 0u);
    EXPECT_EQ(LocalizeInfo().GetWord(), 0u);
}

TEST(LocalizeInfo, MatchScorePrefersTheEntryWithTheMostOpenLocalizations)
{
    const LocalizeInfo englishUncut = Key(1, {0});
    const LocalizeInfo english = Key(1, {});
    const LocalizeInfo french = Key(3, {});
    struct Case {
        LocalizeInfo entry, active;
        // 0 when the languages differ or the entry needs a localization that is not active;
        // otherwise 1 plus the number the entry holds. An entry with 0 and 4 scores 3 against 0, 2
        // and 4, as the unused 2 costs nothing.
        int score;
    };
    const Case cases[] = {
        {englishUncut, englishUncut, 2}, {englishUncut, english, 0}, {english, englishUncut, 1},
        {english, english, 1},           {french, englishUncut, 0},  {french, english, 0},
        {Key(1, {0, 4}), Key(1, {0, 2, 4}), 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.entry.MatchScore(c.active), c.score) << std::hex << c.entry.GetWord() << " " << c.active.GetWord();
}

TEST(LanguageTable, NamesAndIndices)
{
    // Index 0 means no language, and the names run from 1 to 15. Looking up an index needs the
    // exact lower-case name, whereas IsLanguageName ignores case.
    EXPECT_EQ(LanguageIndexFromName(String("english")), 1);
    EXPECT_EQ(LanguageIndexFromName(String("simple chinese")), 14);
    EXPECT_EQ(LanguageIndexFromName(String("traditional chinese")), 15);
    EXPECT_EQ(LanguageIndexFromName(String("French")), 0);  // exact
    EXPECT_EQ(LanguageIndexFromName(String("klingon")), 0);
    EXPECT_EQ(LanguageNameFromIndex(11), "portuguese");
    EXPECT_EQ(LanguageNameFromIndex(0), "");
    EXPECT_EQ(LanguageNameFromIndex(16), "");
    EXPECT_EQ(GetDefaultLanguageName(), "english");
    EXPECT_TRUE(IsLanguageName(String("French")));
    EXPECT_TRUE(IsLanguageName(String("SIMPLE CHINESE")));
    EXPECT_TRUE(IsLanguageName(String("sImPlE cHiNeSe")));
    EXPECT_FALSE(IsLanguageName(String("chinese")));
}

TEST(LocalizeInfo, ParseTokensAndValidateTokens)
{
    LocalizationRegistry registry = Registry({{"uncut", 0}});
    LocalizeInfo info;
    EXPECT_TRUE(info.ParseToken(registry, String("german"), false));
    EXPECT_TRUE(info.ParseToken(registry, String("uncut"), false));
    // German is language 2 and "uncut" holds index 0, which adds 0x100.
    EXPECT_EQ(info.GetWord(), 0x102u);
    // Names are used as they are: a capital makes another name.
    EXPECT_FALSE(info.ParseToken(registry, String("German"), false));
    EXPECT_EQ(info.GetWord(), 0x102u);
    // With the last argument true an unknown name is registered. "German" is not a language name
    // by exact spelling, so it becomes localization 1 and adds 0x200 while the language stays 2.
    EXPECT_TRUE(info.ParseToken(registry, String("German"), true));
    EXPECT_EQ(registry.GetFlagIndex(String("German")), 1);
    EXPECT_EQ(info.GetWord(), 0x302u);

    DCArray<String> names;
    names.AppendElement(String("french"));
    names.AppendElement(String("unknown"));
    names.AppendElement(String("uncut"));
    LocalizeInfo parsed;
    EXPECT_FALSE(parsed.ParseTokens(registry, names, false));
    // "unknown" makes the result false, yet "uncut" after it is still applied: 3 for French plus
    // 0x100.
    EXPECT_EQ(parsed.GetWord(), 0x103u);  // every name is tried
    EXPECT_FALSE(parsed.ValidateTokens(registry, names));
    EXPECT_FALSE(registry.HasFlag(String("unknown")));
    names.RemoveElement(1);
    EXPECT_TRUE(parsed.ValidateTokens(registry, names));

    LocalizationRegistry full = FullRegistry();
    // Permission to register does not help when no index is free.
    EXPECT_FALSE(LocalizeInfo().ParseToken(full, String("new"), true));
}

TEST(LocalizeInfo, ToTextAndFromText)
{
    LocalizationRegistry registry = Registry({{"uncut", 0}, {"alpha", 1}, {"zeta", 2}});
    struct ToCase {
        LocalizeInfo info;
        const char* text;
    };
    // Localization names are written in order of name, not of index, so {2, 0, 1} gives alpha,
    // uncut, zeta. Without a language the text begins with the delimiter.
    const ToCase toCases[] = {
        {Key(3, {}), "french"},
        {Key(0, {0}), ", uncut"},
        {Key(1, {2, 0, 1}), "english, alpha, uncut, zeta"},
        // An index no name holds gives an empty name.
        {Key(1, {5}), "english, "},
        {Key(99, {}), ""},
    };
    for (const ToCase& c : toCases) {
        String text;
        c.info.ToText(registry, text, ',');
        EXPECT_EQ(text, c.text) << std::hex << c.info.GetWord();
    }
    // ToText adds to the string it is given, so a caller that wants only the key must pass an
    // empty one.
    String appended("key: ");
    Key(2, {}).ToText(registry, appended, ';');
    EXPECT_EQ(appended, "key: german");

    struct FromCase {
        uint32_t before;
        const char* text;
        uint32_t after;
    };
    // A token counts only when a delimiter closes it, and it is trimmed and read without regard to
    // case. On an unknown name nothing is changed, not even by the tokens before it: 0x204 does
    // not turn into 0x201.
    const FromCase fromCases[] = {
        {0, "english,uncut,", 0x101},
        {0, " English , UNCUT ,", 0x101},
        // A name the registry lacks keeps the word as it was.
        {0x204, "english,missing,", 0x204},
        // Text after the last delimiter is not read.
        {0, "english,uncut", 0x001},
        {0, "english", 0},
        // Tokens shorter than two characters are skipped, not counted.
        {0, "x,zeta,,", 0x400},
        // What is there stays; the tokens add to it.
        {0x201, "french,", 0x203},
    };
    for (const FromCase& c : fromCases) {
        LocalizeInfo info(c.before);
        info.FromText(registry, String(c.text), ',');
        EXPECT_EQ(info.GetWord(), c.after) << c.text;
    }
}

TEST(LocalizeInfo, TranslateRegistryMovesBitsByName)
{
    const LocalizationRegistry from = Registry({{"uncut", 0}, {"alpha", 1}});
    const LocalizationRegistry to = Registry({{"alpha", 4}, {"uncut", 7}});
    // By name, uncut moves from 0 to 7 and alpha from 1 to 4, while language 5 stays.
    LocalizeInfo info = Key(5, {0, 1});
    EXPECT_TRUE(info.TranslateRegistry(from, to));
    EXPECT_EQ(info.GetWord(), Key(5, {4, 7}).GetWord());

    LocalizeInfo partly = Key(2, {0, 1});
    // The target has no "uncut", so that bit is dropped and the result is false, but alpha still
    // moves to 3.
    EXPECT_FALSE(partly.TranslateRegistry(from, Registry({{"alpha", 3}})));
    EXPECT_EQ(partly.GetWord(), Key(2, {3}).GetWord());
}

TEST(LocalizeInfo, DumpListsLanguageAndIndices)
{
    ConsoleCapture console;
    Key(3, {0, 2}).Dump();
    std::vector<std::string> lines;
    for (const ConsoleCapture::Line& line : console.Lines())
        lines.push_back(line.text);
    EXPECT_EQ(lines, (std::vector<std::string>{"LocalizeInfo debug output", "------------------------",
                                               "Language: french", "Active localization indices:", "0, 2", ""}));
}

class ActiveLocalization : public LanguageEnv {};

TEST_F(ActiveLocalization, ComputeActiveReadsOpenLocalizations)
{
    struct Case {
        std::vector<const char*> open;
        // "uncut" is the first name put into an empty registry, so it gets index 0 and shows up as
        // 0x100. For German and French the set yields "french" first, hence 3.
        uint32_t word;
    };
    const std::vector<Case> cases = {
        {{"English", "uncut"}, 0x101},
        {{"UnCut"}, 0x100},
        // The set is walked in byte order and the first language is the one lines read first.
        {{"german", "french"}, 0x003},
        {{}, 0},
    };
    for (const Case& c : cases) {
        LocalizationRegistry registry;
        Set<String> open;
        for (const char* name : c.open)
            open.insert(String(name));
        Prefs().SetKeyValue(Symbol("Open Localizations"), open);
        // Every bit is set beforehand, so the exact words below also show that ComputeActive
        // discards what the key held.
        LocalizeInfo info(0xFFFFFFFFu);
        info.ComputeActive(registry);
        EXPECT_EQ(info.GetWord(), c.word);
        // The mask binds tighter than the logical and, so this reads as a test of bit 0x100 in
        // c.word.
        if (!c.open.empty() && c.word & 0x100) {
            EXPECT_EQ(registry.GetFlagIndex(String("uncut")), 0);
        }
    }
}

TEST_F(ActiveLocalization, AFullRegistryLeavesANewNameOut)
{
    SetOpenLocalizations({"english", "Brand New"});
    LocalizationRegistry registry = FullRegistry();
    LocalizeInfo info;
    info.ComputeActive(registry);
    // The language needs no place in the registry, so "english" is still set; only the new name is
    // dropped, with the warning below.
    EXPECT_EQ(info.GetWord(), 0x1u);
    EXPECT_EQ(Lines(), std::vector<std::string>{"Warning, unable to find registration for localization \"Brand New\" "
                                                "in the given localization registry"});
}

TEST_F(ActiveLocalization, WithoutPreferencesNothingIsActive)
{
    // The object leaves the cache only once the handle is released and its flag is cleared.
    mPrefs.Reset();
    mCache->ClearNonPurgableFlags();
    mCache->PurgeAll();
    LocalizationRegistry registry;
    // Starts with a language and a localization, so the 0 below shows that missing preferences
    // clear the key instead of leaving it.
    LocalizeInfo info(0x101u);
    info.ComputeActive(registry);
    EXPECT_EQ(info.GetWord(), 0u);
    EXPECT_EQ(GetGameLanguage(), "");
}

TEST_F(ActiveLocalization, GameLanguageIsAPreference)
{
    EXPECT_EQ(GetGameLanguage(), "");
    SetGameLanguage(String("german"));
    EXPECT_EQ(GetGameLanguage(), "german");
    // SetGameLanguage created the key, as a String.
    EXPECT_EQ(Prefs().GetKeyType(Symbol("Game Language")), GetMetaClassDescription<String>());

    // A value the parents hold is found too.
    auto* parent = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
    parent->SetKeyValue(Symbol("Game Language"), String("french"));
    Handle<PropertySet> parentHandle(mCache->AddCachedObject(String("prefs_language.prop"), parent));
    // The set's own value has to go first, as it would be found before the one in the parent.
    Prefs().RemoveKey(Symbol("Game Language"));
    PropertySet::ProcessAllModified();
    Prefs().AddParent(parentHandle, false);
    EXPECT_EQ(GetGameLanguage(), "french");
}
