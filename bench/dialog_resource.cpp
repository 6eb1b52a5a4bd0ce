// A generated dialog resource of 10,000 elements (one dialog, twenty branches of a hundred items,
// each item one exchange of two lines, and texts to make up the count).
// Loading: the resource read from its stored bytes in memory through its description, against
// reading the same bytes into plain structs by a reader written here (goal: within 3x).
// Removing what nothing refers to on the loaded resource (nothing is removed, so every pass does
// the same work), against one pass that gathers every referenced key into an unordered_set
// (goal: within 3x).
// Making the same elements with their defaults and freeing them, without reading: the part of the
// load that building the engine's own elements costs whatever the reader does.
// As in a game, a language database holds the records the lines and items name, so each proxy
// read looks its record up (without one, every proxy would report the missing database).
#include "BenchFolder.h"
#include "BenchStreams.h"
#include "dialog/scripted/DialogBranch.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogItem.h"
#include "dialog/scripted/DialogLine.h"
#include "dialog/scripted/DialogResource.h"
#include "foundation/DebugOutput.h"
#include "foundation/ThreadScratch.h"
#include "language/scripted/LanguageDatabase.h"
#include "language/scripted/LegacyLanguageMeta.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"
#include "meta/FileMemory.h"
#include "resources/ObjCacheMgr.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kBranches = 20;
constexpr int kItemsPerBranch = 100;
constexpr int kElements = 10000;

using Bytes = std::vector<uint8_t>;

struct World {
    ObjCacheMgr* mpCache = nullptr;
    Bytes mFile;
    size_t mBodyStart = 0;
    DialogResource* mpLoaded = nullptr;

    World()
    {
#ifdef __GLIBC__
        // Large blocks stay in the heap and freed memory is not handed back to the system: without
        // this, whether a side page-faults each iteration depended on what the heap had seen
        // before (the plain reader's 0.5 ms became 1.0 ms when the elements moved to pools).
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
        DebugOutputSetEcho(false);
        InitMainThreadScratch();
        Meta::InitializeTypes();
        LegacyLanguageMeta::RegisterTypes();
        mpCache = new ObjCacheMgr();
        BenchFolder folder("zarn-bench-dialog-resource");
        DialogResource resource;
        Ptr<DialogDialog> dialog = resource.AddNewDialog();
        int elements = 1;
        uint32_t uid = 1;
        dialog->mUID = uid++;
        for (int b = 0; b < kBranches; ++b) {
            Ptr<DialogBranch> branch = b == 0 ? dialog->GetStartBranch() : dialog->AddNewBranch();
            branch->mUID = uid++;
            ++elements;
            for (int i = 0; i < kItemsPerBranch; ++i) {
                Ptr<DialogItem> item = branch->AddNewItem();
                item->mUID = uid++;
                item->mDispTextProxy.SetLangID(int32_t(uid));
                Ptr<DialogExchange> exchange = item->AddNewExchange();
                exchange->mUID = uid++;
                for (int l = 0; l < 2; ++l) {
                    Ptr<DialogLine> line;
                    exchange->AddNewLine(line);
                    line->mUID = uid++;
                    line->mLangResProxy.SetLangID(int32_t(uid));
                }
                elements += 4;
            }
        }
        while (elements < kElements) {
            // Named here: finding the first free name for each would make this quadratic.
            Ptr<DialogText> text;
            resource.mTexts.Add(resource.NewResText(text, String(("sign " + std::to_string(elements)).c_str())));
            text->mUID = uid++;
            ++elements;
        }
        auto* database = static_cast<LanguageDatabase*>(GetMetaClassDescription<LanguageDatabase>()->New());
        for (uint32_t id = 1; id < uid; ++id) {
            LanguageResource& record = database->mLanguageResources[int32_t(id)];
            record.SetId(int32_t(id));
            record.SetPrefix(String("Maya"));
            record.SetText(String(("line " + std::to_string(id)).c_str()));
        }
        mpCache->AddCachedObject(String("english.langdb"), database);
        LanguageDatabase::SetGameLangDB(String("english.langdb"));
        // The game's database handle is let go before the handle records it names are torn down.
        std::atexit(&LanguageDatabase::ReleaseGameLangDB);
        MetaStream out;
        out.Open(String("c:\\bench\\big.dlg"), MetaStream::eMode_Write);
        out.SetPlainBody();
        Meta::PerformOperation(&resource, GetMetaClassDescription<DialogResource>(), nullptr, eMetaOp_Serialize, &out);
        mFile = bench::ClosedStreamBytes(out);
        uint32_t versions = 0;
        std::memcpy(&versions, mFile.data() + 4, 4);
        mBodyStart = 8 + 12 * size_t(versions);
        mpLoaded = Load();
    }

    // The stored bytes in a file of memory, as a loader finds them (the stream takes the file).
    FileMemory* MakeFile() const
    {
        auto* memory = new FileMemory();
        memory->Write(mFile.data(), int(mFile.size()));
        memory->Seek(0, FileInterface::kSeekSet);
        return memory;
    }

    DialogResource* Load() const { return Load(MakeFile()); }
    DialogResource* Load(FileMemory* memory) const
    {
        MetaStream in;
        in.OpenRead(memory, String("big.dlg"));
        MetaClassDescription* type = GetMetaClassDescription<DialogResource>();
        auto* resource = static_cast<DialogResource*>(type->New());
        if (Meta::PerformOperation(resource, type, nullptr, eMetaOp_Serialize, &in) == eMetaOp_Fail) {
            type->Delete(resource);
            return nullptr;
        }
        return resource;
    }
};

World& GetWorld()
{
    static World sWorld;
    return sWorld;
}

// ---- The plain reader ----

struct PlainBase {
    int32_t mType, mUID, mFlags, mTaskID;
    bool mbStyles;
    std::string mChore, mVisBranch, mDescriptive;
};
struct PlainDialog : PlainBase {
    std::string mName;
    std::vector<int32_t> mBranches;
};
struct PlainBranch : PlainBase {
    std::string mName, mEnterScript, mExitScript;
    std::vector<int32_t> mItems, mEnterItems, mExitItems;
    int32_t mEnterItemID, mExitItemID;
    bool mPersist;
};
struct PlainItem : PlainBase {
    std::vector<int32_t> mExchanges;
    std::string mName, mEnterScript, mExitScript, mBranchLink, mTexture, mUserDataText;
    int32_t mDispText, mMode, mExitTrigger, mFallbackInput;
    bool mSpoken, mFallback, mReset, mAutoActing, mCutscene;
    uint64_t mUserData;
};
struct PlainExchange : PlainBase {
    std::vector<std::pair<int32_t, int32_t>> mElems;
    std::string mBranchLink, mEnterScript, mExitScript, mChore, mTexture;
    int32_t mDispText, mExitTrigger, mNextNote, mNotes;
};
struct PlainLine : PlainBase {
    int32_t mLangID;
};
struct PlainText : PlainBase {
    std::string mName;
    int32_t mLangID;
};
struct PlainResource {
    int32_t mCounters[7];
    std::vector<int32_t> mDialogs, mSoloItems, mTexts;
    int32_t mProjectID, mTaskID;
    std::string mPath;
    std::vector<std::pair<int32_t, PlainDialog>> mResDialogs;
    std::vector<std::pair<int32_t, PlainBranch>> mResBranches;
    std::vector<std::pair<int32_t, PlainItem>> mResItems;
    std::vector<std::pair<int32_t, PlainExchange>> mResExchanges;
    std::vector<std::pair<int32_t, PlainLine>> mResLines;
    std::vector<std::pair<int32_t, PlainText>> mResTexts;
};

class Cursor {
public:
    Cursor(const uint8_t* at, const uint8_t* end) : mAt(at), mEnd(end) {}
    int32_t Int()
    {
        int32_t v = 0;
        if (mEnd - mAt >= 4)
            std::memcpy(&v, mAt, 4);
        mAt += 4;
        return v;
    }
    bool Bool() { return *mAt++ == '1'; }
    void Block() { mAt += 4; }
    std::string Str()
    {
        const int32_t n = Int();
        std::string s(reinterpret_cast<const char*>(mAt), size_t(n));
        mAt += n;
        return s;
    }
    std::string BlockStr()
    {
        Block();
        return Str();
    }
    std::vector<int32_t> BlockInts()
    {
        Block();
        std::vector<int32_t> v(static_cast<size_t>(Int()));
        for (int32_t& x : v)
            x = Int();
        return v;
    }
    void Base(PlainBase& b)
    {
        Block();
        b.mType = Int();
        b.mUID = Int();
        b.mChore = BlockStr();
        b.mbStyles = Bool();
        b.mVisBranch = BlockStr();
        b.mDescriptive = BlockStr();
        b.mFlags = Int();
        b.mTaskID = Int();
    }
    int32_t BlockInt()
    {
        Block();
        return Int();
    }

private:
    const uint8_t* mAt;
    const uint8_t* mEnd;
};

template <class T, class F>
void ReadPlainGroup(Cursor& c, int32_t n, std::vector<std::pair<int32_t, T>>& out, F read)
{
    out.resize(size_t(n));
    for (auto& entry : out)
        entry.first = c.Int();
    for (auto& entry : out) {
        c.Base(entry.second);
        read(entry.second);
    }
}

void ReadPlain(const Bytes& file, size_t bodyStart, PlainResource& r)
{
    Cursor c(file.data() + bodyStart, file.data() + file.size());
    for (int32_t& counter : r.mCounters)
        counter = c.Int();
    r.mDialogs = c.BlockInts();
    r.mSoloItems = c.BlockInts();
    r.mTexts = c.BlockInts();
    r.mProjectID = c.Int();
    r.mPath = c.BlockStr();
    r.mTaskID = c.Int();
    int32_t n[6];
    for (int32_t& count : n)
        count = c.Int();
    ReadPlainGroup(c, n[0], r.mResDialogs, [&](PlainDialog& d) {
        d.mName = c.BlockStr();
        d.mBranches = c.BlockInts();
    });
    ReadPlainGroup(c, n[1], r.mResBranches, [&](PlainBranch& b) {
        b.mName = c.BlockStr();
        b.mItems = c.BlockInts();
        b.mEnterItemID = c.Int();
        b.mExitItemID = c.Int();
        b.mEnterItems = c.BlockInts();
        b.mExitItems = c.BlockInts();
        b.mEnterScript = c.BlockStr();
        b.mExitScript = c.BlockStr();
        b.mPersist = c.Bool();
    });
    ReadPlainGroup(c, n[2], r.mResItems, [&](PlainItem& i) {
        i.mExchanges = c.BlockInts();
        i.mName = c.BlockStr();
        i.mDispText = c.BlockInt();
        i.mMode = c.BlockInt();
        i.mEnterScript = c.BlockStr();
        i.mExitScript = c.BlockStr();
        i.mExitTrigger = c.Int();
        i.mBranchLink = c.BlockStr();
        i.mSpoken = c.Bool();
        i.mFallback = c.Bool();
        i.mFallbackInput = c.Int();
        i.mReset = c.Bool();
        i.mAutoActing = c.Bool();
        i.mCutscene = c.Bool();
        i.mTexture = c.BlockStr();
        i.mUserData = uint64_t(uint32_t(c.Int())) | uint64_t(uint32_t(c.Int())) << 32;
        i.mUserDataText = c.Str();
    });
    ReadPlainGroup(c, n[3], r.mResExchanges, [&](PlainExchange& e) {
        c.Block();
        e.mElems.resize(size_t(c.Int()));
        for (auto& elem : e.mElems) {
            elem.first = c.Int();
            elem.second = c.Int();
        }
        e.mBranchLink = c.BlockStr();
        e.mEnterScript = c.BlockStr();
        e.mExitScript = c.BlockStr();
        e.mDispText = c.BlockInt();
        e.mExitTrigger = c.Int();
        e.mChore = c.BlockStr();
        e.mTexture = c.BlockStr();
        c.Block();
        e.mNextNote = c.BlockInt();
        e.mNotes = c.Int();
    });
    ReadPlainGroup(c, n[4], r.mResLines, [&](PlainLine& l) { l.mLangID = c.BlockInt(); });
    ReadPlainGroup(c, n[5], r.mResTexts, [&](PlainText& t) {
        t.mName = c.BlockStr();
        t.mLangID = c.BlockInt();
    });
}

void BM_LoadDialogResource(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state) {
        // Copying the bytes in is the bench's part, not the load's (the plain reader starts
        // from bytes in memory too).
        state.PauseTiming();
        FileMemory* file = world.MakeFile();
        state.ResumeTiming();
        DialogResource* resource = world.Load(file);
        benchmark::DoNotOptimize(resource);
        GetMetaClassDescription<DialogResource>()->Delete(resource);
    }
    state.counters["elements"] = double(kElements);
}
BENCHMARK(BM_LoadDialogResource)->Unit(benchmark::kMillisecond);

void BM_ReadPlainStructs(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state) {
        PlainResource plain;
        ReadPlain(world.mFile, world.mBodyStart, plain);
        benchmark::DoNotOptimize(plain.mResLines.data());
    }
}
BENCHMARK(BM_ReadPlainStructs)->Unit(benchmark::kMillisecond);

// What the load cannot go below while it builds the engine's elements: the same elements made
// with their defaults and put under their keys, then freed with the resource, no byte read.
template <class T>
void MakeDefaults(DialogResource& resource, DialogElementMap<T>& map, const DialogElementMap<T>& like)
{
    for (const auto& entry : like) {
        auto* element = new T();
        element->mpResource = &resource;
        map.emplace_hint(map.end(), entry.first, element);
    }
}

void BM_MakeAndFreeElements(benchmark::State& state)
{
    const DialogResource& like = *GetWorld().mpLoaded;
    MetaClassDescription* type = GetMetaClassDescription<DialogResource>();
    for (auto _ : state) {
        auto* resource = static_cast<DialogResource*>(type->New());
        MakeDefaults(*resource, resource->mResDialogs, like.mResDialogs);
        MakeDefaults(*resource, resource->mResBranches, like.mResBranches);
        MakeDefaults(*resource, resource->mResItems, like.mResItems);
        MakeDefaults(*resource, resource->mResExchanges, like.mResExchanges);
        MakeDefaults(*resource, resource->mResLines, like.mResLines);
        MakeDefaults(*resource, resource->mResTexts, like.mResTexts);
        benchmark::DoNotOptimize(resource);
        type->Delete(resource);
    }
}
BENCHMARK(BM_MakeAndFreeElements)->Unit(benchmark::kMillisecond);

void BM_RemoveUnreferenced(benchmark::State& state)
{
    World& world = GetWorld();
    for (auto _ : state)
        world.mpLoaded->RemoveUnreferenced();
    state.counters["elements"] = double(world.mpLoaded->mResLines.size() + world.mpLoaded->mResItems.size() +
                                        world.mpLoaded->mResExchanges.size() + world.mpLoaded->mResTexts.size() +
                                        world.mpLoaded->mResBranches.size() + world.mpLoaded->mResDialogs.size());
}
BENCHMARK(BM_RemoveUnreferenced)->Unit(benchmark::kMicrosecond);

void BM_GatherReferencedKeys(benchmark::State& state)
{
    DialogResource& r = *GetWorld().mpLoaded;
    for (auto _ : state) {
        std::unordered_set<int64_t> referenced;
        auto add = [&](int kind, const DArray<int32_t>& keys) {
            for (int32_t key : keys)
                referenced.insert(int64_t(kind) << 32 | uint32_t(key));
        };
        add(0, r.mDialogs);
        add(2, r.mSoloItems);
        add(5, r.mTexts);
        for (const auto& [key, dialog] : r.mResDialogs)
            add(1, dialog->mBranches);
        for (const auto& [key, branch] : r.mResBranches) {
            add(2, branch->mItems);
            add(2, branch->mEnterItems);
            add(2, branch->mExitItems);
        }
        for (const auto& [key, item] : r.mResItems)
            add(3, item->mExchanges);
        for (const auto& [key, exchange] : r.mResExchanges) {
            for (const DialogExchange::ExchangeElem& elem : exchange->mElems)
                referenced.insert(int64_t(4) << 32 | uint32_t(elem.mID));
        }
        benchmark::DoNotOptimize(referenced.size());
    }
}
BENCHMARK(BM_GatherReferencedKeys)->Unit(benchmark::kMicrosecond);

}  // namespace
