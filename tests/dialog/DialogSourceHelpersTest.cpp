// The helpers beside the dialog sources: angle-quoted dump pieces, the file-conflict keys, the
// export options and the voiced-line filter, the tokenizer and the quoted-field test.
#include "DialogTest.h"

#include "dialog/VoicedLineFilter.h"
#include "dialog/graph/DlgTextWriter.h"
#include "dialog/scripted/FileConflict.h"
#include "dialog/scripted/LineTextHelpers.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguageMeta.h"
#include "language/LanguagePrefs.h"
#include "language/graph/LanguageDB.h"
#include "language/graph/LanguageRes.h"
#include "language/graph/LanguageResID.h"
#include "language/graph/LanguageResProxy.h"
#include "scene/RenderObjectInterface.h"

#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Keeps a copy of each piece but only the address of its style, so the test can check that pieces
// share one style object. The test reads those styles after WriteAngleQuoted has returned, so it
// relies on the style outliving the call.
class StyleRecorder : public DlgTextWriter {
public:
    void Write(const String& text, PropertySet& style) override
    {
        mPieces.emplace_back(text.CStr());
        mStyles.push_back(&style);
    }
    std::vector<std::string> mPieces;
    std::vector<PropertySet*> mStyles;
};

// The null writer goes first, so nothing of "lost" may show up later. Empty text still makes its
// own middle piece: two calls give 2 x 3 = 6 pieces.
TEST(WriteAngleQuotedTest, FramesTheTextInThreePiecesWithOneEmptyStyleAndIgnoresANullWriter)
{
    WriteAngleQuoted(nullptr, String("lost"));
    StyleRecorder writer;
    WriteAngleQuoted(&writer, String());
    WriteAngleQuoted(&writer, String(" [Maya] hi "));
    EXPECT_EQ(writer.mPieces, (std::vector<std::string>{"<<", "", ">>", "<<", " [Maya] hi ", ">>"}));
    ASSERT_EQ(writer.mStyles.size(), 6u);
    for (PropertySet* style : writer.mStyles) {
        // Comparing with the first address across both calls demands one style shared between
        // calls, not a new one for each.
        EXPECT_EQ(style, writer.mStyles[0]);
        EXPECT_EQ(style->GetOwnKeyCount(), 0);
    }
}

// The keys under test live in the global property set, which is reached statically and not owned
// by the fixture, so they are cleared before and after each test.
class FileConflictTest : public DialogTest {
protected:
    FileConflictTest()
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // a test looks for it.
        std::ofstream(mFolder.Host("there.txt")) << "x";
        Forget();
    }
    ~FileConflictTest() override
    {
        // The parent must leave the global set here, because the base destructor, which runs
        // afterwards, purges the cache that holds it.
        if (mbParentAdded)
            Global().RemoveParent(mParent, 0);
        Forget();
        mParent.Reset();
    }
    static PropertySet& Global() { return *RenderObjectInterface::GetGlobalProps().GetObject(); }
    // Removes the global set's own keys only. A key held by an attached parent stays visible, so
    // the table loop detaches the parent as well.
    static void Forget()
    {
        Global().RemoveKey(Symbol("apply conflict to all"));
        Global().RemoveKey(Symbol("conflict action"));
        PropertySet::ProcessAllModified();
    }
    Handle<PropertySet> mParent;
    // True while mParent is attached to the global set. The handle alone can't tell, since it
    // stays filled after the parent is detached.
    bool mbParentAdded = false;
};

TEST_F(FileConflictTest, AnExistingFileResetsTheAnswerUnlessItAppliesToAll)
{
    // Says which set holds "apply conflict to all". For both kOwn and kParent the action itself is
    // stored in the global set.
    enum Where { kAbsent, kOwn, kParent };
    const struct {
        const char* what;
        const char* file;
        Where applyToAllAt;
        bool applyToAll;
        bool conflict;
        // An empty optional means the key must be absent from the global set itself, even if a
        // parent has it. With true in the parent, the own flag stays absent and the action stays
        // 2; with false there, the global set gains its own false and the action becomes -1.
        std::optional<bool> applyAfter;  // the set's own keys afterwards
        std::optional<int> actionAfter;
    } cases[] = {
        {"no file, no keys", "missing.txt", kAbsent, false, false, std::nullopt, std::nullopt},
        {"no file leaves the answer", "missing.txt", kOwn, false, false, false, 2},
        {"a file makes both keys", "there.txt", kAbsent, false, true, false, -1},
        {"a file resets the answer", "there.txt", kOwn, false, true, false, -1},
        {"an answer for all stays", "there.txt", kOwn, true, true, true, 2},
        {"an answer for all in a parent stays", "there.txt", kParent, true, true, std::nullopt, 2},
        {"a false answer in a parent is reset here", "there.txt", kParent, false, true, false, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Forget();
        if (mbParentAdded)
            Global().RemoveParent(mParent, 0);
        mbParentAdded = false;
        // The 2 differs from the reset value -1, so a kept answer can be told from a reset one.
        if (c.applyToAllAt != kAbsent)
            Global().SetKeyValue(Symbol("conflict action"), 2);
        if (c.applyToAllAt == kOwn)
            Global().SetKeyValue(Symbol("apply conflict to all"), c.applyToAll);
        if (c.applyToAllAt == kParent) {
            // The cached set is made once and reused: the second parent row overwrites the true
            // left by the first with false.
            if (mParent.GetObject() == nullptr)
                mParent = CachedSet("conflict_parent.prop");
            mParent.GetObject()->SetKeyValue(Symbol("apply conflict to all"), c.applyToAll);
            Global().AddParent(mParent, false);
            mbParentAdded = true;
        }

        EXPECT_EQ(CheckFileConflict(String(c.file)), c.conflict);
        bool apply = false;
        EXPECT_EQ(Global().GetKeyValue(Symbol("apply conflict to all"), apply, 0), c.applyAfter.has_value());
        if (c.applyAfter) {
            EXPECT_EQ(apply, *c.applyAfter);
        }
        int action = 0;
        EXPECT_EQ(Global().GetKeyValue(Symbol("conflict action"), action, 0), c.actionAfter.has_value());
        if (c.actionAfter) {
            EXPECT_EQ(action, *c.actionAfter);
        }
    }
}

TEST(LineExportOptionsTest, ThirteenFlagsWithTheirDefaults)
{
    const LineExportOptions options;
    bool flags[13];
    // Equal sizes let the copy below read the options as a plain run of flags in declaration
    // order. Adding a flag stops the build here until the table of defaults is extended.
    static_assert(sizeof flags == sizeof options);
    std::memcpy(flags, &options, sizeof flags);
    const bool expected[13] = {false, false, false, false, false, false, false, false,
                               true,  false, true,  true,  true};
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(flags[i], expected[i]) << "flag " << i + 1;
    // Ties two names to their places in the run: index 9, off by default, and index 10, on by
    // default. The message above counts from one, so these are flags 10 and 11.
    EXPECT_EQ(reinterpret_cast<const bool*>(&options) + 9, &options.mbRequireActorKey);
    EXPECT_EQ(reinterpret_cast<const bool*>(&options) + 10, &options.mbSkipActorNames);
}

constexpr uint32_t kFilterDatabase = 40;

// The records are stored and looked up through this same function, so both sides agree on project,
// database and number.
uint32_t FilterRecord(uint32_t number)
{
    return MakeLanguageResID(kProject, kFilterDatabase, number);
}

class VoiceFilterTest : public DialogTest {
protected:
    VoiceFilterTest()
    {
        mPrefs = CachedSet("prefs.prop");
        // The base destructor clears this mark before it purges the cache, so the set doesn't
        // outlive the test.
        mPrefs.GetHandleObjectInfo()->SetNonPurgable(true);
        Set<String> open;
        open.insert(String("english"));
        LanguagePrefs::SetOpenLocalizations(open);
        auto* actors = static_cast<ActorAgentMapper*>(GetMetaClassDescription<ActorAgentMapper>()->New());
        // NARRATOR is only an action actor, Maya only has an agent key, and Stranger is in neither
        // list, so each option can be tested apart from the other.
        actors->mActionActors.insert(String("NARRATOR"));
        actors->mActorAgentMap.SetKeyValue(Symbol("Maya"), String("maya_agent"));
        mCache->AddCachedObject(String("actors.aam"), actors);

        mDatabase.miUniqueID = int32_t(kFilterDatabase);
        mDatabase.mProjectID = kProject;
        const struct {
            uint32_t number;
            const char* speaker;
            uint32_t flags;
        } records[] = {
            {1, "Maya", LanguageRes::eIsVoiced},
            {2, "Maya", LanguageRes::eIsVoiced | LanguageRes::eIsSilent},
            {3, "Maya", 0},
            {4, "NARRATOR", LanguageRes::eIsVoiced},
            {5, "Stranger", LanguageRes::eIsVoiced},
        };
        for (const auto& r : records) {
            LanguageRes& record = mDatabase.mLanguageResources[ULong32(FilterRecord(r.number))];
            record.SetID(FilterRecord(r.number));
            record.SetPrefix(String(r.speaker), LanguageInfo("english"));
            record.SetText(String("Line"), LanguageInfo("english"));
            record.SetFlags(r.flags);
        }
    }
    ~VoiceFilterTest() override { mPrefs.Reset(); }

    Handle<PropertySet> mPrefs;
    LanguageDB mDatabase;
};

TEST_F(VoiceFilterTest, VoicedUnsilentLinesPassTheActorTestsTheOptionsAskFor)
{
    // kDefaults matches a fresh LineExportOptions: no actor key required, action actors skipped.
    enum { kDefaults, kNeither, kKeyOnly, kBoth };
    const struct {
        const char* what;
        uint32_t record;  // 9: no such record
        int options;
        const char* map;
        bool passes;
        // Whether the filter should get as far as the actor map. It shows only in rows naming
        // missing.aam, where trying to open it leaves a warning; rows with actors.aam must leave
        // none.
        bool mapOpened;
    } cases[] = {
        {"voiced but silent", 2, kNeither, "actors.aam", false, false},
        {"not voiced", 3, kNeither, "actors.aam", false, false},
        {"no record", 9, kNeither, "actors.aam", false, false},
        {"neither option asks the map", 1, kNeither, "missing.aam", true, false},
        {"an action actor passes without the options", 4, kNeither, "missing.aam", true, false},
        {"an action actor is skipped", 4, kDefaults, "actors.aam", false, true},
        {"an actor key speaks", 1, kDefaults, "actors.aam", true, true},
        {"a stranger speaks by default", 5, kDefaults, "actors.aam", true, true},
        {"a stranger has no actor key", 5, kKeyOnly, "actors.aam", false, true},
        {"an actor key is asked for", 1, kBoth, "actors.aam", true, true},
        {"no map has no keys", 1, kKeyOnly, "missing.aam", false, true},
        {"no map skips nobody", 4, kDefaults, "missing.aam", true, true},
    };
    // Record 4 shows the map's part: with actors.aam NARRATOR is found among the action actors and
    // skipped, while with missing.aam nobody is found and the line passes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mPrefs.GetObject()->SetKeyValue(Symbol("Actor to Agent Map"), String(c.map));
        LineExportOptions options;
        options.mbRequireActorKey = c.options == kKeyOnly || c.options == kBoth;
        options.mbSkipActorNames = c.options == kDefaults || c.options == kBoth;
        // Drops the previous row's warning, which would otherwise count for this one.
        mCapture.Clear();
        EXPECT_EQ(LineMatchesVoiceFilter(LanguageResProxy(FilterRecord(c.record)), options), c.passes);
        const bool warned = mCapture.Contains("unable to open actor agent map");
        EXPECT_EQ(warned, c.mapOpened && std::string(c.map) == "missing.aam");
    }
}

TEST(TokenizeByCharTest, CutsAtEachDelimiterCallByCall)
{
    const struct {
        const char* text;
        char delimiter;
        std::vector<std::string> tokens;  // then null, twice
    } cases[] = {
        {"a,,b", ',', {"a", "", "b"}},
        {"abc", ',', {"abc"}},
        {"", ',', {""}},
        {",a", ',', {"", "a"}},
        {"a;b,c;", ';', {"a", "b,c", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The tokenizer needs writable text, so the literal is copied with its terminator.
        std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
        std::vector<std::string> tokens;
        // Only the first call passes the text; the null calls continue from the position the
        // tokenizer remembers.
        for (char* token = TokenizeByChar(buffer.data(), c.delimiter); token != nullptr;
             token = TokenizeByChar(nullptr, c.delimiter)) {
            ASSERT_GE(token, buffer.data());
            // Tokens must point into the buffer itself. A trailing empty token sits on the
            // terminator: in "a;b,c;" that is index 6 of 7 bytes, still inside.
            ASSERT_LT(token, buffer.data() + buffer.size());
            tokens.emplace_back(token);
        }
        EXPECT_EQ(tokens, c.tokens);
        // Asking again after the end must stay null rather than start over.
        EXPECT_EQ(TokenizeByChar(nullptr, c.delimiter), nullptr);
    }
}

TEST(TokenizeByCharTest, ANewTextStartsOverAndAZeroDelimiterGivesNullAndChangesNothing)
{
    char first[] = "a b c";
    char second[] = "x y";
    EXPECT_STREQ(TokenizeByChar(first, ' '), "a");
    EXPECT_EQ(TokenizeByChar(nullptr, '\0'), nullptr);
    // Passing a new text with a zero delimiter must not replace the remembered one: the next call
    // with a space still gives "b" from the first text.
    EXPECT_EQ(TokenizeByChar(second, '\0'), nullptr);
    EXPECT_STREQ(second, "x y");
    EXPECT_STREQ(TokenizeByChar(nullptr, ' '), "b");
    // A new text with a real delimiter drops the rest of the old one, so "c" is never returned.
    EXPECT_STREQ(TokenizeByChar(second, ' '), "x");
    EXPECT_STREQ(TokenizeByChar(nullptr, ' '), "y");
    EXPECT_EQ(TokenizeByChar(nullptr, ' '), nullptr);
    EXPECT_EQ(TokenizeByChar(nullptr, ' '), nullptr);
}

// The rows fit a reading in which a doubled quote inside the field stands for one quote. Three
// quotes, a and a quote pass as opening quote, pair, a, closing quote; with two or four quotes
// before the a, the field has already closed and the text fails. Null counts as not quoted.
TEST(IsQuotedTextTest, TellsDoubleQuotedFields)
{
    const struct {
        const char* text;
        bool quoted;
    } cases[] = {
        {"\"\"", true},
        {"\"a\"", true},
        {"\"\"\"a\"", true},
        {"\"hello there\"", true},
        {"\"", false},
        {"\"\"\"", false},
        {"\"\"\"\"\"", false},
        {"\"\"a\"", false},
        {"\"abc", false},
        {"", false},
        {"abc\"", false},
        {"\"\"\"\"a\"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsQuotedText(c.text), c.quoted) << (c.text != nullptr ? c.text : "(null)");
}

} // namespace
