// The dialog objects' line references: the id alone on file, empty answers without a record,
// the active localization's texts with one, and the type's operations.
#include "DialogLanguageEnv.h"

#include "language/LanguageResProxy.h"
#include "meta/MetaOperations.h"

namespace {

using languagetest::DialogLanguageEnv;
using languagetest::Language;

class LanguageResProxyTest : public DialogLanguageEnv {};

TEST_F(LanguageResProxyTest, RecordsAnswerInTheActiveLocalization)
{
    LanguageDB database;
    FillStandard(database);
    // Record 4 holds only a german entry.
    const uint32_t germanOnly = MakeLanguageResID(1, 3, 4);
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
        String name("unchanged");
        proxy.GetResourceName(name);
        EXPECT_EQ(name, String(c.name)) << c.id;
        const String* prefix = nullptr;
        const String* text = nullptr;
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

TEST_F(LanguageResProxyTest, IdZeroNeverSearches)
{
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
    EXPECT_NE(state.mChecksum, other.mChecksum);

    LanguageResProxy copy;
    copy = proxy;
    EXPECT_EQ(copy.GetID(), proxy.GetID());
    copy.Clear();
    EXPECT_EQ(copy.GetID(), 0u);
}

}  // namespace
