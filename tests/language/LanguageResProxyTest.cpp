// The dialog objects' line references: the id alone on file, empty answers without a record,
// the active localization's texts with one, and the type's operations.
#include "DialogLanguageEnv.h"

#include "language/graph/LanguageResProxy.h"
#include "meta/MetaOperations.h"

namespace {

using languagetest::DialogLanguageEnv;
using languagetest::Language;

// Builds line databases in memory, opens chosen localizations and checks what a four-byte line
// reference answers from them. A proxy holds just an id; its text, prefix, flags and name are
// looked up when asked, so the same id reads differently after the open languages change. A test
// that expects a record therefore fills a database first and keeps it alive while asking. The last
// test drives the type through the meta operations instead of direct calls.
class LanguageResProxyTest : public DialogLanguageEnv {};

TEST_F(LanguageResProxyTest, RecordsAnswerInTheActiveLocalization)
{
    LanguageDB database;
    FillStandard(database);
    // Record 4 holds only a german entry.
    const uint32_t germanOnly = MakeLanguageResID(1, 3, 4);
    // Indexing the map gives the record to fill; its own id is set separately and has to match the
    // key.
    LanguageRes& german = database.mLanguageResources[ULong32(germanOnly)];
    german.SetID(germanOnly);
    german.SetFlags(LanguageRes::eIsVoiced | LanguageRes::eHideSubtitles);
    german.SetText(String("Hallo."), Language("german"));
    SetOpenLocalizations({"french"});

    struct Case {
        uint32_t id;
        bool has;
        const char* prefix;
        const char* text;
        uint32_t flags;
        const char* name;
    };
    // Prefix and text depend on the open language, while flags and name come from the record
    // itself: with french open the german line answers empty texts but still 0xC and its name. The
    // name is the packed id in decimal, 1 * 2097152 + 3 * 4096 + 2 = 2109442.
    const Case cases[] = {
        {MakeLanguageResID(1, 3, 2), true, "GUIDE", "Au revoir.", 0, "2109442.lang"},
        {MakeLanguageResID(1, 3, 3), true, "GUIDE", "...", 0x10, "2109443.lang"},
        {germanOnly, true, "", "", 0xC, "2109444.lang"},
        {MakeLanguageResID(1, 3, 99), false, "", "", 0, ""},
        {0, false, "", "", 0, ""},
    };
    for (const Case& c : cases) {
        const LanguageResProxy proxy(c.id);
        EXPECT_EQ(proxy.HasRecord(), c.has) << c.id;
        EXPECT_EQ(proxy.GetPrefix(), String(c.prefix)) << c.id;
        EXPECT_EQ(proxy.GetText(), String(c.text)) << c.id;
        EXPECT_EQ(proxy.GetFlags().Get(), c.flags) << c.id;
        // A preset value shows that a missing record overwrites the name with an empty one rather
        // than leaving it alone.
        String name("unchanged");
        proxy.GetResourceName(name);
        EXPECT_EQ(name, String(c.name)) << c.id;
        const String* prefix = nullptr;
        const String* text = nullptr;
        // The result tells whether the record exists, not whether it has text, so the german line
        // returns true with two empty strings.
        EXPECT_EQ(proxy.GetPrefixAndText(&prefix, &text), c.has) << c.id;
        if (c.has) {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(*text, String(c.text));
            EXPECT_EQ(*prefix, String(c.prefix));
        } else {
            EXPECT_EQ(text, nullptr);
        }
        // Every empty answer is the one shared empty text.
        if (c.text[0] == 0) {
            EXPECT_EQ(&proxy.GetText(), &LanguageResProxy::EmptyText()) << c.id;
        }
    }
    EXPECT_TRUE(Lines().empty());
}

// Opening a second language adds it: each line reads from the first open language (in the
// order LocalizationGetAll lists them) that has it, so lines kept only in english still read
// with french open, and no set of open languages blanks a line that one of them has.
TEST_F(LanguageResProxyTest, ASecondOpenLanguageAddsToTheFirst)
{
    LanguageDB database;
    FillStandard(database);  // records 1 to 3 in english and french
    const uint32_t englishOnly = MakeLanguageResID(1, 3, 4);
    LanguageRes& english = database.mLanguageResources[ULong32(englishOnly)];
    english.SetID(englishOnly);
    english.SetPrefix(String("keeper"), Language("english"));
    english.SetText(String("Who goes there?"), Language("english"));
    const uint32_t frenchOnly = MakeLanguageResID(1, 3, 5);
    LanguageRes& french = database.mLanguageResources[ULong32(frenchOnly)];
    french.SetID(frenchOnly);
    french.SetText(String("Qui va la ?"), Language("french"));

    struct Case {
        std::initializer_list<const char*> open;
        const char* both;          // record 1, kept in english and french
        const char* englishText;   // record 4
        const char* englishPrefix;
        const char* frenchText;    // record 5
    };
    // The listed order has no effect: with uncut, french and english open, record 1 still reads
    // "Hello." because english comes before french in LocalizationGetAll. No record has an entry
    // for uncut, so alone it gives empty texts, and german falls through to french.
    const Case cases[] = {
        {{"english"}, "Hello.", "Who goes there?", "KEEPER", ""},
        {{"english", "french"}, "Hello.", "Who goes there?", "KEEPER", "Qui va la ?"},
        {{"uncut", "french", "english"}, "Hello.", "Who goes there?", "KEEPER", "Qui va la ?"},
        {{"french"}, "Bonjour.", "", "", "Qui va la ?"},
        {{"german", "french"}, "Bonjour.", "", "", "Qui va la ?"},
        {{"uncut"}, "", "", "", ""},
    };
    for (const Case& c : cases) {
        SetOpenLocalizations(c.open);
        const std::string label = std::to_string(c.open.size()) + " open, " + *c.open.begin() + " listed first";
        EXPECT_EQ(LanguageResProxy(MakeLanguageResID(1, 3, 1)).GetText(), String(c.both)) << label;
        const LanguageResProxy four(englishOnly);
        EXPECT_EQ(four.GetText(), String(c.englishText)) << label;
        EXPECT_EQ(four.GetPrefix(), String(c.englishPrefix)) << label;
        const String* prefix = nullptr;
        const String* text = nullptr;
        // Record 4 exists in every case, so the call succeeds even where its text is empty.
        ASSERT_TRUE(four.GetPrefixAndText(&prefix, &text));
        EXPECT_EQ(*text, String(c.englishText)) << label;
        EXPECT_EQ(LanguageResProxy(frenchOnly).GetText(), String(c.frenchText)) << label;
    }
    EXPECT_TRUE(Lines().empty());
}

TEST_F(LanguageResProxyTest, IdZeroNeverSearches)
{
    // The one dialog file is there to be asked for: a search by id shows up in mGraphsAsked. Id 0
    // must leave that list empty, while 12345, which no database holds, asks for intro.dlog
    // exactly once.
    WriteFile("intro.dlog", "x");
    mDirectory->ScanSubFolders();
    const LanguageResProxy none;
    EXPECT_TRUE(none.GetText().Empty());
    EXPECT_FALSE(none.HasRecord());
    EXPECT_TRUE(mGraphsAsked.empty());
    const LanguageResProxy missing(12345);
    EXPECT_TRUE(missing.GetText().Empty());
    EXPECT_EQ(mGraphsAsked, std::vector<std::string>{"intro.dlog"});
}

TEST_F(LanguageResProxyTest, StoresFourBytesAndConvertsToItsText)
{
    LanguageDB database;
    FillStandard(database);
    SetOpenLocalizations({"english"});
    LanguageResProxy proxy(MakeLanguageResID(1, 3, 1));
    MetaClassDescription* type = GetMetaClassDescription<LanguageResProxy>();
    EXPECT_EQ(type->mClassSize, 4);
    WritePlain("proxy.bin", proxy);
    const std::vector<char> bytes = ReadBytes("proxy.bin");
    ASSERT_GE(bytes.size(), 4u);
    // The id is the last thing in the file, after whatever header the stream writes, so the tail
    // is compared.
    EXPECT_EQ(std::string(bytes.end() - 4, bytes.end()), U32(MakeLanguageResID(1, 3, 1)));

    String text;
    EXPECT_EQ(Meta::PerformOperation(&proxy, type, nullptr, eMetaOp_ToString, &text), eMetaOp_Succeed);
    EXPECT_EQ(text, String("Hello."));
    EXPECT_EQ(Meta::PerformOperation(&proxy, type, nullptr, eMetaOp_ToString, nullptr), eMetaOp_Fail);
    EXPECT_EQ(Meta::PerformOperation(&proxy, type, nullptr, 4, nullptr), eMetaOp_Succeed);
    MetaObjectState state;
    EXPECT_EQ(Meta::PerformOperation(&proxy, type, nullptr, eMetaOp_ObjectState, &state), eMetaOp_Succeed);
    MetaObjectState other;
    LanguageResProxy second(MakeLanguageResID(1, 3, 2));
    Meta::PerformOperation(&second, type, nullptr, eMetaOp_ObjectState, &other);
    // The checksum must follow the id, or two different lines would count as the same state.
    EXPECT_NE(state.mChecksum, other.mChecksum);

    LanguageResProxy copy;
    copy = proxy;
    EXPECT_EQ(copy.GetID(), proxy.GetID());
    copy.Clear();
    EXPECT_EQ(copy.GetID(), 0u);
}

}  // namespace
