// The record proxy of the older dialogs' elements: its copy of a record follows the game's
// database on request, keeps its last text when unlinked, and stores only the id.
#include "LegacyLanguageEnv.h"

#include "language/scripted/LanguageResourceProxy.h"
#include "meta/SerializedVersionInfo.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

using languagetest::LegacyLanguageEnv;
using languagetest::RecordSpec;

class LanguageResourceProxyTest : public LegacyLanguageEnv {
protected:
    int CountLines(const std::string& text) const
    {
        const std::vector<std::string> lines = Lines();
        return int(std::count(lines.begin(), lines.end(), text));
    }
    static void MarkKept(LanguageResourceProxy& proxy)
    {
        proxy.mText = String("kept");
        proxy.mPrefix = String("kept");
        proxy.mhAnimation = String("kept.anm");
    }
    // Writes proxies of the given ids one after another as the file name of the game folder.
    static void WriteProxies(const char* path, const std::vector<int32_t>& ids)
    {
        MetaStream out;
        ASSERT_TRUE(out.Open(String(path), MetaStream::eMode_Write));
        for (int32_t id : ids) {
            LanguageResourceProxy proxy;
            proxy.SetLangID(id);
            ASSERT_NE(Meta::PerformOperation(&proxy, GetMetaClassDescription<LanguageResourceProxy>(), nullptr,
                                             eMetaOp_Serialize, &out),
                      eMetaOp_Fail);
        }
        ASSERT_TRUE(out.Close());
    }
    // Each proxy holds the id it was written with and what its own Initialize would have given.
    static void ExpectAsInitializeGives(std::vector<LanguageResourceProxy>& read, const std::vector<int32_t>& ids)
    {
        ASSERT_EQ(read.size(), ids.size());
        for (size_t i = 0; i < ids.size(); ++i) {
            LanguageResourceProxy alone;
            MarkKept(alone);
            alone.SetLangID(ids[i]);
            alone.Initialize(Handle<LanguageDatabase>());
            EXPECT_EQ(read[i].GetLangID(), ids[i]);
            EXPECT_EQ(read[i].GetText(false), alone.GetText(false)) << "id " << ids[i];
            EXPECT_EQ(read[i].GetPrefix(false), alone.GetPrefix(false)) << "id " << ids[i];
            EXPECT_EQ(read[i].mhAnimation, alone.mhAnimation) << "id " << ids[i];
            EXPECT_EQ(read[i].mhVoiceData.GetObjectName(), alone.mhVoiceData.GetObjectName()) << "id " << ids[i];
            EXPECT_EQ(read[i].mFlags, alone.mFlags) << "id " << ids[i];
            EXPECT_EQ(read[i].mAllowSharing, alone.mAllowSharing) << "id " << ids[i];
        }
    }
};

const std::string kInitializeError = "Error in LanguageResourceProxy::Initialize(), cannot open game language database";
const std::string kRefreshError = "Error in LanguageResourceProxy::RefreshFromDB(), cannot open game language database";

TEST_F(LanguageResourceProxyTest, TextFollowsTheGameDatabaseOnRefresh)
{
    WriteStandard("english.langdb", "Hello.");
    WriteStandard("french.langdb", "Bonjour.");
    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    LanguageResourceProxy proxy;
    proxy.SetLangID(1);
    proxy.Initialize(Handle<LanguageDatabase>());
    EXPECT_EQ(proxy.GetText(false), String("Hello."));
    EXPECT_EQ(proxy.GetPrefix(false), String("GUIDE"));
    EXPECT_TRUE(proxy.HasRecord());

    LanguageDatabase::SetGameLangDB(String("french.langdb"));
    EXPECT_EQ(proxy.GetText(false), String("Hello."));
    EXPECT_EQ(proxy.GetText(true), String("Bonjour."));

    // A missing id clears the copy on refresh, and it stays cleared.
    proxy.SetLangID(99);
    EXPECT_FALSE(proxy.HasRecord());
    EXPECT_EQ(proxy.GetText(true), String());
    EXPECT_EQ(proxy.GetText(false), String());
    EXPECT_EQ(proxy.GetPrefix(false), String());
}

TEST_F(LanguageResourceProxyTest, InitializeKeepsTheCopyWhenTheRecordIsMissing)
{
    WriteStandard("english.langdb");
    WriteDatabase("other.langdb", {{1, "OTHER", "From the other one."}});
    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    LanguageResourceProxy proxy;
    proxy.SetLangID(1);
    // A usable database given takes precedence over the game's.
    proxy.Initialize(Handle<LanguageDatabase>(String("other.langdb")));
    EXPECT_EQ(proxy.GetText(false), String("From the other one."));
    proxy.SetLangID(99);
    proxy.Initialize(Handle<LanguageDatabase>());
    EXPECT_EQ(proxy.GetText(false), String("From the other one."));
}

TEST_F(LanguageResourceProxyTest, WithoutADatabaseEachCallSaysSoOnce)
{
    LanguageResourceProxy proxy;
    proxy.SetLangID(1);
    proxy.Initialize(Handle<LanguageDatabase>());
    EXPECT_EQ(CountLines(kInitializeError), 1);
    EXPECT_EQ(proxy.GetText(true), String());
    EXPECT_EQ(CountLines(kRefreshError), 1);
    EXPECT_FALSE(proxy.HasRecord());
    EXPECT_EQ(proxy.GetRecord().Get(), nullptr);
    EXPECT_EQ(CountLines(kRefreshError), 1);
}

TEST_F(LanguageResourceProxyTest, UnlinkKeepsTheLastTextWithoutTheId)
{
    WriteStandard("english.langdb", "Hello.");
    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    LanguageResourceProxy proxy;
    proxy.SetLangID(1);
    proxy.Unlink();
    EXPECT_EQ(proxy.GetLangID(), -1);
    EXPECT_EQ(proxy.GetState(), 2u);
    EXPECT_EQ(proxy.GetText(false), String("Hello."));

    // Not found: nothing changes.
    LanguageResourceProxy lost;
    lost.SetLangID(99);
    lost.Unlink();
    EXPECT_EQ(lost.GetLangID(), 99);
    EXPECT_EQ(lost.GetState(), 0u);

    // Copies start linked; assignment keeps the target's state.
    LanguageResourceProxy copy(proxy);
    EXPECT_EQ(copy.GetState(), 0u);
    EXPECT_EQ(copy.GetText(false), String("Hello."));
    LanguageResourceProxy assigned;
    assigned = proxy;
    EXPECT_EQ(assigned.GetState(), 0u);
    proxy = lost;
    EXPECT_EQ(proxy.GetState(), 2u);
    EXPECT_EQ(proxy.GetLangID(), 99);
}

TEST_F(LanguageResourceProxyTest, OnlyTheIdIsStoredAndAFailedReadSaysSo)
{
    WriteStandard("english.langdb", "Hello.");
    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    LanguageResourceProxy proxy;
    proxy.SetLangID(17);
    WriteResource("proxy.bin", proxy);

    MetaStream in;
    ASSERT_TRUE(in.Open(String("c:\\game\\proxy.bin"), MetaStream::eMode_Read));
    LanguageResourceProxy read;
    EXPECT_EQ(Meta::PerformOperation(&read, GetMetaClassDescription<LanguageResourceProxy>(), nullptr,
                                     eMetaOp_Serialize, &in),
              eMetaOp_Succeed);
    EXPECT_EQ(read.GetLangID(), 17);
    EXPECT_EQ(read.GetText(false), String("[quietly] Seventeen."));
    // Nothing more is left to read: a second proxy finds no bytes.
    LanguageResourceProxy past;
    EXPECT_EQ(Meta::PerformOperation(&past, GetMetaClassDescription<LanguageResourceProxy>(), nullptr,
                                     eMetaOp_Serialize, &in),
              eMetaOp_Fail);
    EXPECT_EQ(past.GetLangID(), -1);
    in.Close();
}

// Proxies read in a batch get what each would have got from its own Initialize, whatever the
// order of their ids, with ids missing from the database (inside its range and outside it) and
// with ids the walk must search for; fields the record leaves empty empty the copy's.
TEST_F(LanguageResourceProxyTest, ABatchFillsWhatItsStreamReadWhenItFinishes)
{
    std::initializer_list<RecordSpec> records = {{1, "A", "one"},
                                                 {2, "B", "two", "two.anm", "two.wav", 0x8},
                                                 {3, "", "three"},
                                                 {40, "D", "forty", "", "", 0x4},
                                                 {5000, "E", "far", "far.anm"},
                                                 {5001, "F", "next"},
                                                 {9000, "G", "last"}};
    WriteDatabase("english.langdb", records);
    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    const std::vector<int32_t> ids = {5001, 3, 3, 7, 1, 9000, -1, -1, 40, 2, 4, 5000, 9999, 0, 2, 1};
    WriteProxies("c:\\game\\proxies.bin", ids);
    MetaStream in;
    ASSERT_TRUE(in.Open(String("c:\\game\\proxies.bin"), MetaStream::eMode_Read));
    std::vector<LanguageResourceProxy> read(ids.size());
    LanguageResourceProxy other;
    {
        LanguageResourceProxy::InitializeBatch batch(&in);
        for (LanguageResourceProxy& proxy : read) {
            MarkKept(proxy);
            ASSERT_EQ(Meta::PerformOperation(&proxy, GetMetaClassDescription<LanguageResourceProxy>(), nullptr,
                                             eMetaOp_Serialize, &in),
                      eMetaOp_Succeed);
            EXPECT_EQ(proxy.GetText(false), String("kept"));
        }
        // Another stream's proxy is not the batch's: filled at once.
        MetaStream elsewhere;
        ASSERT_TRUE(elsewhere.Open(String("c:\\game\\proxies.bin"), MetaStream::eMode_Read));
        ASSERT_EQ(Meta::PerformOperation(&other, GetMetaClassDescription<LanguageResourceProxy>(), nullptr,
                                         eMetaOp_Serialize, &elsewhere),
                  eMetaOp_Succeed);
        EXPECT_EQ(other.GetText(false), String("next"));
        elsewhere.Close();
        batch.Finish();
        ExpectAsInitializeGives(read, ids);
    }
    EXPECT_EQ(read[0].GetText(false), String("next"));
    EXPECT_EQ(read[3].GetText(false), String("kept"));
    EXPECT_EQ(read[10].GetText(false), String("kept"));
    EXPECT_EQ(read[1].GetPrefix(false), String());
    EXPECT_EQ(read[4].mhAnimation, String());
    EXPECT_EQ(read[9].mhAnimation, String("two.anm"));
    EXPECT_EQ(read[9].mhVoiceData.GetObjectName(), String("two.wav"));
    EXPECT_EQ(read[9].mFlags, 0x8u);
    in.Close();
}

// Many proxies, as a file of dialogs gives them (ascending runs, ids without a line, repeated and
// missing ids inside the database's range and outside it, jumps the walk must search across),
// read in one batch: each holds what its own Initialize gives, and the last read stays the
// stream's failure.
TEST_F(LanguageResourceProxyTest, AManyProxyBatchGetsWhatEachInitializeGives)
{
    LanguageDatabase database;
    for (int32_t id = 10; id <= 600; ++id) {
        if (id % 7 == 0)
            continue;
        const std::string text = "line " + std::to_string(id);
        Fill(database, {{id, id % 5 == 0 ? "" : "GUIDE", text.c_str(), id % 11 == 0 ? "talk.anm" : "",
                         id % 13 == 0 ? "talk.wav" : "", uint32_t(id % 4)}});
    }
    Fill(database, {{5000, "FAR", "far"}, {-5, "LOW", "low"}});
    WriteResource("english.langdb", database);
    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    std::vector<int32_t> ids;
    for (int32_t id = 12; id < 600; id += 3)  // one kind of element
        ids.push_back(id);
    for (int32_t id = 11; id < 600; id += 5) {  // another, each with a line that has no record
        ids.push_back(id);
        ids.push_back(-1);
    }
    uint32_t seed = 7;
    for (int i = 0; i < 120; ++i) {  // anything, repeats and all
        seed = seed * 1103515245u + 12345u;
        ids.push_back(int32_t(seed >> 16) % 700 - 20);
    }
    for (int32_t id : {5000, 4999, 5001, 9, -5, 601, 21, 21, 10})
        ids.push_back(id);
    WriteProxies("c:\\game\\many.bin", ids);
    // Batches of several sizes from the start of the file, so that the walk's ranges start and end
    // at different ids.
    for (size_t count : {ids.size(), size_t(301), size_t(100), size_t(64), size_t(37)}) {
        SCOPED_TRACE(count);
        MetaStream in;
        ASSERT_TRUE(in.Open(String("c:\\game\\many.bin"), MetaStream::eMode_Read));
        std::vector<LanguageResourceProxy> read(count + 1);
        {
            LanguageResourceProxy::InitializeBatch batch(&in);
            for (size_t i = 0; i < count; ++i) {
                MarkKept(read[i]);
                ASSERT_EQ(Meta::PerformOperation(&read[i], GetMetaClassDescription<LanguageResourceProxy>(), nullptr,
                                                 eMetaOp_Serialize, &in),
                          eMetaOp_Succeed);
            }
            if (count == ids.size()) {
                // Past the end: the read fails and the proxy keeps its id.
                EXPECT_EQ(Meta::PerformOperation(&read.back(), GetMetaClassDescription<LanguageResourceProxy>(),
                                                 nullptr, eMetaOp_Serialize, &in),
                          eMetaOp_Fail);
                EXPECT_EQ(read.back().GetLangID(), -1);
            }
        }
        read.pop_back();
        ExpectAsInitializeGives(read, std::vector<int32_t>(ids.begin(), ids.begin() + long(count)));
        in.Close();
    }
}

// A proxy read more than once in a batch ends as the Initialize calls of its reads, in the order
// of the reads, would leave it: a later read with a lower id or with a missing one included.
TEST_F(LanguageResourceProxyTest, AProxyReadTwiceInABatchEndsAsItsReadsInitializeWouldLeaveIt)
{
    WriteStandard("english.langdb", "Hello.");
    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    const std::vector<std::vector<int32_t>> reads = {{42, 17}, {17, 99}, {1, 2}, {17, 42, 1}};
    std::vector<int32_t> ids;
    for (const auto& r : reads)
        ids.insert(ids.end(), r.begin(), r.end());
    WriteProxies("c:\\game\\twice.bin", ids);
    MetaStream in;
    ASSERT_TRUE(in.Open(String("c:\\game\\twice.bin"), MetaStream::eMode_Read));
    std::vector<LanguageResourceProxy> read(reads.size());
    {
        LanguageResourceProxy::InitializeBatch batch(&in);
        for (size_t p = 0; p < reads.size(); ++p) {
            for (size_t i = 0; i < reads[p].size(); ++i)
                ASSERT_EQ(Meta::PerformOperation(&read[p], GetMetaClassDescription<LanguageResourceProxy>(), nullptr,
                                                 eMetaOp_Serialize, &in),
                          eMetaOp_Succeed);
        }
    }
    for (size_t p = 0; p < reads.size(); ++p) {
        LanguageResourceProxy alone;
        for (int32_t id : reads[p]) {
            alone.SetLangID(id);
            alone.Initialize(Handle<LanguageDatabase>());
        }
        EXPECT_EQ(read[p].GetLangID(), reads[p].back());
        EXPECT_EQ(read[p].GetText(false), alone.GetText(false)) << p;
        EXPECT_EQ(read[p].GetPrefix(false), alone.GetPrefix(false)) << p;
    }
    EXPECT_EQ(read[0].GetText(false), String("[quietly] Seventeen."));
    in.Close();
}

// A file that stores proxies in another layout (an older one with a number before the id) is
// read member by member inside a batch, object after object.
TEST_F(LanguageResourceProxyTest, ABatchReadsProxiesStoredInAnotherLayout)
{
    WriteStandard("english.langdb", "Hello.");
    LanguageDatabase::SetGameLangDB(String("english.langdb"));
    MetaClassDescription* type = GetMetaClassDescription<LanguageResourceProxy>();
    constexpr uint32_t kOldCrc = 4243;
    SerializedVersionInfo record;
    record.mTypeSymbol = type->mHash;
    record.mVersionCrc = kOldCrc;
    for (const char* name : {"mOldNumber", "mLangID"}) {
        SerializedVersionInfo::MemberDescription member;
        member.mName = name;
        member.mTypeSymbol = Symbol("int");
        member.mSize = 4;
        record.mMembers.AppendElement(member);
    }
    {
        MetaStream out;
        const String name = SerializedVersionInfo::MakeFileName(type->mHash, kOldCrc, false);
        ASSERT_TRUE(out.Open(String("c:\\game\\") + name, MetaStream::eMode_Write));
        record.WriteTo(out);
        ASSERT_TRUE(out.Close());
    }
    std::vector<char> bytes = {'E', 'R', 'T', 'M'};
    auto put = [&](uint64_t value, int size) {
        for (int i = 0; i < size; ++i)
            bytes.push_back(char(value >> (8 * i)));
    };
    put(1, 4);
    put(type->mHash.mCrc64, 8);
    put(kOldCrc, 4);
    const std::vector<int32_t> ids = {17, 1, 42, 99, 17};
    for (int32_t id : ids) {
        put(1000 + uint32_t(id), 4);
        put(uint32_t(id), 4);
    }
    WriteBytes("old.bin", bytes);

    MetaStream in;
    ASSERT_TRUE(in.Open(String("c:\\game\\old.bin"), MetaStream::eMode_Read));
    std::vector<LanguageResourceProxy> read(ids.size());
    {
        LanguageResourceProxy::InitializeBatch batch(&in);
        for (LanguageResourceProxy& proxy : read) {
            MarkKept(proxy);
            EXPECT_EQ(Meta::PerformOperation(&proxy, type, nullptr, eMetaOp_Serialize, &in), eMetaOp_Succeed);
        }
    }
    EXPECT_FALSE(in.IsFailed());
    ExpectAsInitializeGives(read, ids);
    EXPECT_EQ(read[0].GetText(false), String("[quietly] Seventeen."));
    in.Close();
    SerializedVersionInfo::ClearCache();
}

// Without a database a batch says so once per proxy, as their own Initialize calls would, and a
// batch that goes unfinished finishes as it goes.
TEST_F(LanguageResourceProxyTest, ABatchWithoutADatabaseSaysSoForEachProxy)
{
    LanguageResourceProxy proxy;
    proxy.SetLangID(1);
    WriteResource("proxy.bin", proxy);
    // Writing says it too.
    const int written = CountLines(kInitializeError);
    MetaStream in;
    ASSERT_TRUE(in.Open(String("c:\\game\\proxy.bin"), MetaStream::eMode_Read));
    LanguageResourceProxy read;
    {
        LanguageResourceProxy::InitializeBatch batch(&in);
        ASSERT_EQ(Meta::PerformOperation(&read, GetMetaClassDescription<LanguageResourceProxy>(), nullptr,
                                         eMetaOp_Serialize, &in),
                  eMetaOp_Succeed);
        EXPECT_EQ(CountLines(kInitializeError), written);
    }
    EXPECT_EQ(CountLines(kInitializeError), written + 1);
    in.Close();
}

}  // namespace
