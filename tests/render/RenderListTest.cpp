// The deferred draw queue: its item pool, its order and the flush protocol as the effect and the
// device see it.

#include "StaticResourceFixture.h"

#include "render/effects/ZarnEffect.h"
#include "render/effects/ZarnEffectParameterSet.h"
#include "render/effects/ZarnEffectParameters.h"
#include "render/effects/ZarnEffectSkinningInterface.h"
#include "render/buffers/ZarnIndexBuffer.h"
#include "render/buffers/ZarnVertexBuffer.h"
#include "resources/HandleObjectInfo.h"
#include "render/effects/ZarnEffectInstance.h"
#include "render/lists/RenderList.h"
#include "scene/RenderObjectInterface.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace gfx;
namespace RD = RenderDevice;

namespace {

// Shared by the effects, the binders and the objects, so that their steps appear in one sequence
// and the order between them can be checked. SetUp empties it.
std::vector<std::string> gLog;

// Writes every step of the draw protocol to the log, with the blending in force at each pass.
class LoggingEffect : public ZarnEffect {
public:
    // The pass count given here is what both GetTechniquePassCount and BeginTechnique report. The
    // parameter setters accept whatever they get and log nothing, so expected logs hold protocol
    // steps alone.
    LoggingEffect(const char* name, unsigned passes) : ZarnEffect(String(name)), mName(name), mPasses(passes) {}

    bool SetFloatParameter(int, float) override { return true; }
    bool SetVectorParameter(int, const float*) override { return true; }
    bool SetMatrixParameter(int, const Matrix4&) override { return true; }
    bool SetMatrixArrayParameter(int, uint32_t, const Matrix4*) override { return true; }
    bool SetTextureParameter(int, ZarnTexture*) override { return true; }
    bool SetSamplerAddress(int, bool, bool) override { return true; }
    unsigned GetTechniquePassCount(const String&) override { return mPasses; }
    unsigned BeginTechnique(const String&) override
    {
        gLog.push_back(mName + " begin");
        return mPasses;
    }
    void EndTechnique() override { gLog.push_back(mName + " end"); }
    void BeginEffectPass(unsigned pass) override
    {
        // Read at the moment the pass begins, so the flush must have applied the item's blend
        // state before it calls BeginEffectPass for the log to say "blended".
        uint32_t blending = 0;
        RD::GetRenderState(RenderState::kAlphaBlendEnable, blending);
        gLog.push_back(mName + " pass " + std::to_string(pass) + (blending != 0 ? " blended" : ""));
    }
    void EndEffectPass() override { gLog.push_back(mName + " endpass"); }
    void CommitEffectChanges() override { gLog.push_back(mName + " commit"); }
    bool ValidateTechnique(const String&) override { return true; }
    void CollectParameterMask(ZarnEffectParameterMask&) override {}
    const void* GetPassVertexShader(const String&, unsigned) override { return nullptr; }

private:
    std::string mName;
    unsigned mPasses;
};

// A binder of the after-effect kind (one the sort reads) whose checksum is the value it was bound with, and whose upload is logged.
uint32_t gBindValue = 0;

// Its checksum stands for its contents: two binders with equal checksums count as holding the same
// values, and a flush may skip the second upload.
class ValueBinder : public ZarnEffectParameterInterface {
public:
    bool Bind(const ZarnEffectRenderContext&, const ZarnEffectParameterMask&) override
    {
        // Copied at bind time, so changing gBindValue afterwards leaves sets that are already
        // bound alone.
        mChecksum = gBindValue;
        return true;
    }
    void Upload(ZarnEffect&, const ZarnEffectParameterMask&) override
    {
        gLog.push_back("upload " + std::to_string(mChecksum));
    }
};

// An effect that uses that binder.
class BinderEffect : public LoggingEffect {
public:
    BinderEffect(const char* name, unsigned passes) : LoggingEffect(name, passes)
    {
        // The mask is filled by hand because CollectParameterMask in the base class adds nothing.
        // NoteParameterMask comes after the change so that it sees the finished mask.
        mParameterMask.Set(kParamGlowIntensity);
        NoteParameterMask();
    }
};

class TestObject : public RenderObjectInterface {
public:
    // The layer is the property the sorting tests rely on; the two null arguments leave the object
    // without anything else behind it.
    TestObject(const char* name, int32_t layer) : RenderObjectInterface(nullptr, nullptr, layer), mName(name) {}
    void Draw(int32_t pass) override { gLog.push_back(mName + " draw " + std::to_string(pass)); }

    std::string mName;
};

class RenderListTest : public StaticResourceFixture {
protected:
    void SetUp() override
    {
        StaticResourceFixture::SetUp();
        CreateStarted();
        // The pool is global and may have grown in an earlier test. Freeing it before Init gives a
        // start of one default block, which the growth test counts on when it expects two.
        RenderItemPool::FreeAll();
        RenderItemPool::Init(RenderItemPool::kDefaultItemCount);
        gLog.clear();
    }
    void TearDown() override
    {
        // The pool goes first, while the device and resources that its items may refer to still
        // exist.
        RenderItemPool::FreeAll();
        StaticResourceFixture::TearDown();
    }

    // NewItem also queues the item, so nothing further is needed before a flush. With no effect
    // set, the flush calls the object's own Draw.
    static RenderList::Item* SelfDrawn(TestObject& object)
    {
        RenderList::Item* item = RenderList::NewItem();
        item->mObject.Bind(&object);
        return item;
    }
    static RenderList::Item* EffectItem(TestObject& object, const ZarnEffectInstance& effect, uint8_t blend = 0)
    {
        RenderList::Item* item = RenderList::NewItem();
        item->mObject.Bind(&object);
        // The item keeps a bare pointer to the effect instance, so the instance must outlive the
        // flush.
        item->mpEffect = &effect;
        item->mBlendMode = blend;
        item->mFlags = RenderList::kFlagZEnable | RenderList::kFlagZWrite;
        return item;
    }
    static bool AllItemsFree()
    {
        bool free = true;
        RenderItemPool::ForEachItem([&](const RenderList::Item& item) {
            // A free item carries the guard word and holds no mesh. The count on the next line
            // catches what this cannot: an item that looks free but was not returned to the pool.
            free = free && item.mGuard == RenderItemPool::kGuardWord && item.mhMesh.IsEmpty();
        });
        return free && RenderItemPool::GetFreeCount() == RenderItemPool::GetCapacity();
    }
};

TEST_F(RenderListTest, AnEmptyQueueTouchesNoState)
{
    // With nothing queued a flush must not even send its closing state resets.
    RenderList::Flush(0);
    RenderList::Flush(1);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(gLog.empty());
}

TEST_F(RenderListTest, PassOneKeepsTheQueuedOrderAndOtherPassesSortByLayer)
{
    const struct {
        int32_t mPass;
        std::vector<std::string> mDrawn;
    } cases[] = {
        {1, {"two draw 1", "zero draw 1", "one draw 1"}},
        {0, {"zero draw 0", "one draw 0", "two draw 0"}},
        {2, {"zero draw 2", "one draw 2", "two draw 2"}},
    };
    TestObject two("two", 2), zero("zero", 0), one("one", 1);
    for (const auto& c : cases) {
        gLog.clear();
        // The layers go in as 2, 0, 1, so queued order and sorted order differ. The queue is
        // filled again for each case because the flush empties it.
        SelfDrawn(two);
        SelfDrawn(zero);
        SelfDrawn(one);
        RenderList::Flush(c.mPass);
        EXPECT_EQ(gLog, c.mDrawn) << "pass " << c.mPass;
    }
}

TEST_F(RenderListTest, AGroupIsBegunOnceAndDrawnOncePerPass)
{
    LoggingEffect twoPass("fx", 2);
    ZarnEffectInstance effect;
    effect.mpEffect = &twoPass;
    TestObject a("a", 0), b("b", 0), c("c", 0);
    EffectItem(a, effect);
    EffectItem(b, effect);
    EffectItem(c, effect);
    RenderList::Flush(0);
    // Three items share one effect, so they form one group with a single begin and end. No "draw"
    // line appears, because an item with an effect does not call its object's Draw. No "commit"
    // appears either, as no parameters are set.
    const std::vector<std::string> expected = {"fx begin", "fx pass 0", "fx endpass", "fx pass 1", "fx endpass",
                                               "fx end"};
    EXPECT_EQ(gLog, expected);
    uint32_t colourWrite = 0;
    ASSERT_TRUE(RD::GetRenderState(RenderState::kColorWriteEnable, colourWrite));
    // The local starts at 0, so a value of kAll can come only from the device layer's state after
    // the flush.
    EXPECT_EQ(colourWrite, uint32_t(ColorWrite::kAll));
}

TEST_F(RenderListTest, ASelfDrawingItemBetweenTwoOfOneEffectMakesTheSecondBeginAgain)
{
    LoggingEffect onePass("fx", 1);
    ZarnEffectInstance effect;
    effect.mpEffect = &onePass;
    TestObject a("a", 0), self("self", 0), b("b", 0);
    EffectItem(a, effect);
    SelfDrawn(self);
    EffectItem(b, effect);
    // Pass 1 is needed here because it keeps the queued order. In pass 0 the sort would move the
    // self-drawn item ahead of both effect items, and those would then merge into one group.
    RenderList::Flush(1);
    const std::vector<std::string> expected = {"fx begin",    "fx pass 0", "fx endpass", "fx end",    "self draw 1",
                                               "fx begin",    "fx pass 0", "fx endpass", "fx end"};
    EXPECT_EQ(gLog, expected);
}

TEST_F(RenderListTest, PassTwoDrawsEveryEffectItemWithNormalBlending)
{
    LoggingEffect onePass("fx", 1);
    ZarnEffectInstance effect;
    effect.mpEffect = &onePass;
    TestObject a("a", 0);
    for (const int32_t pass : {0, 2}) {
        gLog.clear();
        EffectItem(a, effect, RD::kBlendAlpha);
        RenderList::Flush(pass);
        ASSERT_GE(gLog.size(), 2u);
        // Entry 0 is the begin and entry 1 the first pass. The same alpha-blended item is flushed
        // both ways: pass 0 honours its blend mode, pass 2 overrides it with normal blending.
        EXPECT_EQ(gLog[1], pass == 2 ? "fx pass 0" : "fx pass 0 blended") << "pass " << pass;
    }
}

TEST_F(RenderListTest, AnEffectWithoutPassesIsStillDrawnOnceInPassZero)
{
    // The effect reports 0 passes, yet the flush still opens and closes effect pass 0, so the pass
    // count is raised to at least one.
    LoggingEffect noPasses("fx", 0);
    ZarnEffectInstance effect;
    effect.mpEffect = &noPasses;
    TestObject a("a", 0);
    EffectItem(a, effect);
    RenderList::Flush(0);
    const std::vector<std::string> expected = {"fx begin", "fx pass 0", "fx endpass", "fx end"};
    EXPECT_EQ(gLog, expected);
}

TEST_F(RenderListTest, AfterAFlushTheQueueIsEmptyAndTheDeviceIsReset)
{
    LoggingEffect onePass("fx", 1);
    ZarnEffectInstance effect;
    effect.mpEffect = &onePass;
    TestObject a("a", 1), b("b", 0);
    RenderList::Item* item = EffectItem(a, effect);
    // A comparison other than the usual one, so that its reset is visible. The item's layer 1 puts
    // it after b in pass 0, which makes its state the last one applied before the flush cleans up.
    item->mZFunc = 7;
    SelfDrawn(b);
    EXPECT_EQ(RenderList::GetQueuedCount(), 2u);
    EXPECT_EQ(RenderItemPool::GetHighWaterMark(), 2);
    // Bone palettes live for one flush.
    ZarnEffectSkinningInterface::GetPalette(nullptr, Handle<D3DMesh>(), 0, Vector3(1, 1, 1));
    EXPECT_EQ(ZarnEffectSkinningInterface::GetMappedCount(), 1);
    RenderList::Flush(0);
    EXPECT_EQ(ZarnEffectSkinningInterface::GetMappedCount(), 0);
    EXPECT_EQ(RenderList::GetQueuedCount(), 0u);
    EXPECT_TRUE(AllItemsFree());
    uint32_t zFunc = 0;
    ASSERT_TRUE(RD::GetRenderState(RenderState::kZFunc, zFunc));
    EXPECT_EQ(zFunc, uint32_t(Compare::kLessEqual));
    EXPECT_EQ(RD::GetCurrentVertexShader(), nullptr);
}

TEST_F(RenderListTest, MoreItemsThanThePoolHoldsGrowItInsteadOfRunningDry)
{
    TestObject a("a", 0);
    // One item more than a block holds, the smallest number that forces a second block.
    const int count = RenderItemPool::kDefaultItemCount + 1;
    for (int i = 0; i < count; ++i)
        SelfDrawn(a);
    EXPECT_EQ(RenderItemPool::GetBlockCount(), 2);
    EXPECT_EQ(RenderItemPool::GetHighWaterMark(), count);
    EXPECT_TRUE(RenderLine("grows"));
    RenderList::Flush(1);
    // One log line per item shows that growth lost none and drew none twice.
    EXPECT_EQ(gLog.size(), size_t(count));
    EXPECT_TRUE(AllItemsFree());
}

TEST_F(RenderListTest, AnObjectDestroyedBeforeTheFlushIsNotCalled)
{
    auto gone = std::make_unique<TestObject>("gone", 0);
    TestObject kept("kept", 0);
    SelfDrawn(*gone);
    SelfDrawn(kept);
    // The object dies while its item is still queued. The item's binding must notice this, because
    // a plain pointer would dangle when the flush calls Draw.
    gone.reset();
    RenderList::Flush(1);
    EXPECT_EQ(gLog, std::vector<std::string>{"kept draw 1"});
}

TEST_F(RenderListTest, TheOrderIsStrictAndWeakWhereSomeItemsHaveNoEffect)
{
    // Three items whose old order made A~B and A~C yet B<C.
    ZarnEffectInstance first, second;
    // std::less orders unrelated pointers consistently, which the built-in < does not promise.
    // Naming the lower one lets the test state which effect must sort first.
    const ZarnEffectInstance* low = std::min(&first, &second, std::less<const ZarnEffectInstance*>());
    const ZarnEffectInstance* high = low == &first ? &second : &first;
    TestObject o("o", 0);
    RenderList::Item* a = SelfDrawn(o);
    RenderList::Item* b = EffectItem(o, *low);
    RenderList::Item* c = EffectItem(o, *high);
    RenderList::Item* d = SelfDrawn(o);
    const RenderList::Item* items[] = {a, b, c, d};
    for (const RenderList::Item* x : items) {
        // The loops check the rules a comparison needs for sorting: nothing is less than itself,
        // no two items are each less than the other, and x < y with y < z gives x < z.
        EXPECT_FALSE(RenderList::ItemLess(x, x));
        for (const RenderList::Item* y : items) {
            EXPECT_FALSE(RenderList::ItemLess(x, y) && RenderList::ItemLess(y, x));
            for (const RenderList::Item* z : items) {
                if (RenderList::ItemLess(x, y) && RenderList::ItemLess(y, z)) {
                    EXPECT_TRUE(RenderList::ItemLess(x, z));
                }
            }
        }
    }
    // Both items lack an effect and share a layer, so the queued order decides between them. The
    // full order is a, d, b, c: items without an effect first, then effects by address.
    EXPECT_TRUE(RenderList::ItemLess(a, d));
    EXPECT_TRUE(RenderList::ItemLess(d, b));
    EXPECT_TRUE(RenderList::ItemLess(b, c));
    // Empties the queue while the object and both effect instances are still alive, since the
    // items refer to them.
    RenderList::Flush(1);
}

TEST_F(RenderListTest, BindersAreUploadedOnlyOnChangeAndCommittedOnlyInsideAPass)
{
    const int kind = 5;
    // The factory table is static and shared with the other tests, so the entry is saved here and
    // put back at the end. The inner scope destroys the sets built with the replacement before
    // that happens.
    const ZarnEffectParameterSet::BinderFactory saved = ZarnEffectParameterSet::sFactories[kind];
    ZarnEffectParameterSet::sFactories[kind] = []() -> ZarnEffectParameterInterface* { return new ValueBinder; };
    {
        BinderEffect twoPass("fx", 2);
        ZarnEffectInstance effect;
        effect.mpEffect = &twoPass;
        ZarnEffectParameterSet sets[3];
        const uint32_t values[3] = {5, 5, 7};
        for (int i = 0; i < 3; ++i) {
            // The binder reads this global while binding, so it has to be set before BindAll. The
            // three sets end up with checksums 5, 5 and 7.
            gBindValue = values[i];
            ASSERT_TRUE(sets[i].BindAll(kind, ZarnEffectRenderContext()));
        }
        ZarnVertexBuffer first, second;
        TestObject a("a", 0);
        // Queued out of order: the sort puts equal checksums together.
        ZarnVertexBuffer* const streams[3] = {&first, &first, &second};
        // The queue sees checksums 7, 5, 5 and the sort turns them into 5, 5, 7. Without the sort
        // the log would begin with "upload 7".
        for (const int i : {2, 0, 1}) {
            RenderList::Item* item = EffectItem(a, effect);
            item->mpParameters = &sets[i];
            item->mpStream5 = streams[i];
        }
        // Keeps calls made before the flush out of the stream count below.
        mpDriver->ClearCalls();
        RenderList::Flush(0);
        // Each pass starts over at the group's first item, whose values the effect lost at begin
        // only for the first pass.
        const std::vector<std::string> expected = {"fx begin",   "upload 5",   "fx pass 0", "upload 7", "fx commit",
                                                   "fx endpass", "upload 5",   "fx pass 1", "upload 7", "fx commit",
                                                   "fx endpass", "fx end"};
        EXPECT_EQ(gLog, expected);
        size_t stream5Binds = 0;
        // rfind with position 0 tests for a prefix. Two binds in each of two passes and one unbind
        // make 2 * 2 + 1 = 5.
        for (const std::string& call : Calls())
            stream5Binds += call.rfind("SetStreamSource(5,", 0) == 0 ? 1 : 0;
        // Per pass: the first item's buffer, then the third's (the second shares the first's);
        // the flush's own unbinding last.
        EXPECT_EQ(stream5Binds, 5u);
    }
    ZarnEffectParameterSet::sFactories[kind] = saved;
}

TEST_F(RenderListTest, AnEffectItemBindsItsMeshAndDrawsItsListAndStrips)
{
    D3DMesh mesh;
    auto* positions = new ZarnVertexBuffer;
    auto* indices = new ZarnIndexBuffer;
    ASSERT_TRUE(positions->Create(6, 12, 1, 0));
    ASSERT_TRUE(indices->Create(12, ZarnIndexBuffer::kFormatIndex16));
    mesh.SetVertexBuffer(0, positions);
    mesh.SetIndexBuffer(indices);
    mesh.mTriangleSets.Resize(1);
    D3DMesh::TriangleSet& set = mesh.mTriangleSets[0];
    set.mStartIndex = 0;
    set.mNumPrimitives = 1;
    set.mMinVertIndex = 1;
    set.mMaxVertIndex = 5;
    // These are boundaries in the index buffer, so three entries describe two strips: indices 3 to
    // 8 and 8 to 12. The last entry equals the buffer's 12 indices.
    for (const uint16_t strip : {uint16_t(3), uint16_t(8), uint16_t(12)})
        set.mTriStrips.AppendElement(strip);
    // The handle's info points at the local mesh and not at a loaded one, which is why it must be
    // detached again before the test ends.
    Handle<D3DMesh> handle(HandleObjectInfo::Create(String("list.d3dmesh"), GetMetaClassDescription<D3DMesh>(), &mesh));

    LoggingEffect onePass("fx", 1);
    ZarnEffectInstance effect;
    effect.mpEffect = &onePass;
    TestObject a("a", 0);
    RenderList::Item* item = EffectItem(a, effect);
    item->mhMesh = handle;
    item->mpTriangleSet = &set;
    mpDriver->ClearCalls();
    RenderList::Flush(0);
    std::vector<std::string> draws;
    for (const std::string& call : Calls()) {
        // Cuts the entry after its first closing bracket, so just the call and its arguments are
        // compared.
        if (call.rfind("DrawIndexedPrimitive", 0) == 0)
            draws.push_back(call.substr(0, call.find(')') + 1));
    }
    // The vertex count is 5 - 1 + 1 = 5. A strip of n indices has n - 2 triangles: 8 - 3 = 5
    // indices give 3, and 12 - 8 = 4 give 2. The list is drawn before the strips.
    const std::vector<std::string> expected = {"DrawIndexedPrimitive(triangle list, 0, 1, 5, 0, 1)",
                                               "DrawIndexedPrimitive(triangle strip, 0, 1, 5, 3, 3)",
                                               "DrawIndexedPrimitive(triangle strip, 0, 1, 5, 8, 2)"};
    EXPECT_EQ(draws, expected);
    // The flush may lock the mesh while drawing but must leave no lock behind.
    EXPECT_EQ(handle.GetHandleObjectInfo()->GetLockCount(), 0);
    // Takes the local mesh out of the handle's info before it goes out of scope, so that the info
    // is not left with a dangling pointer.
    handle.GetHandleObjectInfo()->SetObject(nullptr);
}

} // namespace
