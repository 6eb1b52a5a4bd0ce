// The scene module's container instances: arrays of locked scene references, of agents, of
// pending adds, of plain records; the agent-information name map and Map<String,float>.
#include "SceneFixture.h"

#include "../meta/MetaSerializeTestUtil.h"

#include "meta/MetaContainerTypes.h"
#include "render/mesh/Edge.h"
#include "resources/HandleMeta.h"

namespace scenetest {
namespace {

using SceneLocks = DCArray<HandleLock<Scene>>;

// The fixture makes three scenes and keeps plain handles to them; the lock counts on their cache
// entries show who owns what. Tests put HandleLock values into arrays, copy, grow, store and read
// those arrays, and after the steps compare the counts with the number of elements and local locks
// that name each scene. Other tests use the same array interface with agents, shorts, edges and
// pending adds, and check the type descriptions behind them.
class SceneContainersTest : public SceneFixture {
protected:
    SceneContainersTest()
    {
        for (const char* name : {"a", "b", "c"}) {
            MakeScene(name);
            mScenes.push_back(Handle<Scene>(String((std::string(name) + ".scene").c_str())));
        }
    }
    // Locks on the entries of a, b and c.
    std::vector<int> Locks() const
    {
        std::vector<int> locks;
        for (const Handle<Scene>& h : mScenes)
            locks.push_back(h.GetHandleObjectInfo()->GetLockCount());
        return locks;
    }
    // An empty element is listed as an empty string, so its place in the order still shows.
    std::vector<std::string> Names(const SceneLocks& array) const
    {
        std::vector<std::string> names;
        for (const HandleLock<Scene>& h : array)
            names.push_back(h.IsEmpty() ? "" : h.GetObjectName().c_str());
        return names;
    }

    // Indexes 0, 1 and 2 stand for a, b and c throughout, here and in the result of Locks.
    std::vector<Handle<Scene>> mScenes;
};

TEST_F(SceneContainersTest, EveryElementOfASceneArrayHoldsExactlyOneLock)
{
    // The scenes and the plain handles hold no locks, so every count below comes from a
    // HandleLock.
    ASSERT_EQ(Locks(), (std::vector<int>{0, 0, 0}));
    {
        SceneLocks array;
        // Values that hold no lock of their own: the array's elements take theirs.
        for (int index : {0, 1, 2, 1, 0}) {
            // This local holds a lock as long as it lives, which ends with each pass of the loop.
            // The counts after the loop are therefore the array's alone.
            const HandleLock<Scene> value(mScenes[size_t(index)]);
            array.AddElement(array.GetNumElements(), nullptr, &value, nullptr);
        }
        // Growing from 4 to 8 moved the elements without a lock too many or too few.
        EXPECT_EQ(array.mCapacity, 8);
        // The order a, b, c, b, a gives two locks for a, two for b and one for c.
        EXPECT_EQ(Locks(), (std::vector<int>{2, 2, 1}));

        {
            // The copy's elements take locks of their own, doubling each count until the inner
            // block ends.
            const SceneLocks copy(array);
            EXPECT_EQ(Locks(), (std::vector<int>{4, 4, 2}));
        }
        EXPECT_EQ(Locks(), (std::vector<int>{2, 2, 1}));

        // Removal gives up the element's lock and the later elements keep theirs.
        array.RemoveElement(1);
        EXPECT_EQ(Names(array), (std::vector<std::string>{"a.scene", "c.scene", "b.scene", "a.scene"}));
        EXPECT_EQ(Locks(), (std::vector<int>{2, 1, 1}));

        EXPECT_TRUE(array.Contains(mScenes[1]));
        EXPECT_EQ(array.IndexOf(mScenes[2]), 1);
        // Scene a is at places 0 and 3, and the first match is returned. An empty handle matches
        // nothing, as no element is empty yet.
        EXPECT_EQ(array.IndexOf(mScenes[0]), 0);
        EXPECT_EQ(array.IndexOf(Handle<Scene>()), -1);

        // Setting moves the lock; a null value leaves an empty handle without one.
        const HandleLock<Scene> c(mScenes[2]);
        array.SetElement(0, nullptr, &c, nullptr);
        // Element 0 changes from a to c, so a falls from 2 to 1. Scene c is now held three times:
        // by elements 0 and 1 and by the local c.
        EXPECT_EQ(Locks(), (std::vector<int>{1, 1, 3}));
        array.SetElement(1, nullptr, nullptr, nullptr);
        // Element 1 held c as well, so clearing it takes c from 3 to 2.
        EXPECT_EQ(Locks(), (std::vector<int>{1, 1, 2}));
        EXPECT_EQ(Names(array), (std::vector<std::string>{"c.scene", "", "b.scene", "a.scene"}));

        // Emptying keeps the block and gives every lock up.
        array.Resize(0);
        EXPECT_EQ(array.GetNumElements(), 0);
        EXPECT_EQ(array.mCapacity, 8);
        // The one lock left on c belongs to the local variable, not to the array.
        EXPECT_EQ(Locks(), (std::vector<int>{0, 0, 1}));
        array.AddElement(0, nullptr, &c, nullptr);
        EXPECT_EQ(Locks(), (std::vector<int>{0, 0, 2}));
    }
    // Destruction gives up what the array held.
    EXPECT_EQ(Locks(), (std::vector<int>{0, 0, 0}));
}

TEST_F(SceneContainersTest, AScenesReferencesKeepTheirScenesLockedUntilItGoes)
{
    MetaClassDescription* type = GetMetaClassDescription<Scene>();
    auto* holder = static_cast<Scene*>(type->New());
    ASSERT_NE(holder, nullptr);
    for (const char* name : {"a.scene", "c.scene", "a.scene"}) {
        // The braces matter: with parentheses the line would declare a function taking a String
        // parameter. The lock made from a name reaches the same cache entry as the fixture's
        // handle, which is why Locks sees it.
        const HandleLock<Scene> byName{String(name)};
        holder->mReferencedScenes.AddElement(holder->mReferencedScenes.GetNumElements(), nullptr, &byName, nullptr);
    }
    EXPECT_EQ(Locks(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(holder->mReferencedScenes.IndexOf(mScenes[2]), 1);
    // Deleting through the description has to destroy the scene's members too, or the two locks on
    // a and the one on c would stay.
    type->Delete(holder);
    EXPECT_EQ(Locks(), (std::vector<int>{0, 0, 0}));
}

TEST_F(SceneContainersTest, ASceneArrayIsRegisteredAndStoresItsScenesByName)
{
    // The registered name has no class keywords, while the type-info name checked below spells
    // them out.
    MetaClassDescription* type = MetaClassDescription::FindByHash(Symbol("DCArray<HandleLock<Scene>>"));
    ASSERT_EQ(type, GetMetaClassDescription<SceneLocks>());
    EXPECT_STREQ(type->mpTypeInfoName, "class DCArray<class HandleLock<class Scene> >");
    EXPECT_TRUE(type->mFlags & MetaFlag_Container);
    for (int32_t id : {eMetaOp_Serialize, eMetaOp_ObjectState, eMetaOp_Equivalence, eMetaOp_FromString,
                       eMetaOp_ToString})
        EXPECT_NE(type->GetOperationSpecialization(id), nullptr) << id;
    SceneLocks array;
    EXPECT_EQ(array.GetContainerDataClassDescription(), GetMetaClassDescription<HandleLock<Scene>>());

    // Added as c and then a, so the stored order can be told from a sorted one.
    for (int index : {2, 0}) {
        const HandleLock<Scene> lock(mScenes[size_t(index)]);
        array.AddElement(array.GetNumElements(), nullptr, &lock, nullptr);
    }
    bool closed = false;
    ASSERT_EQ(metatest::WriteObject("c:\\save\\refs.bin", &array, type, &closed), eMetaOp_Succeed);
    ASSERT_TRUE(closed);
    // The stored form is a 32-bit element count followed by the scenes' names in array order.
    streamtest::Bytes expected;
    streamtest::PutU32(expected, 2);
    streamtest::PutString(expected, "c.scene");
    streamtest::PutString(expected, "a.scene");
    bool exact = false;
    EXPECT_EQ(metatest::ReadBody("refs.bin", int(expected.size()), &exact), expected);
    EXPECT_TRUE(exact);

    // Read back, every element holds a lock of its own; reading appends.
    SceneLocks read;
    // The array already holds b when the stored ones are read, which shows that they are added
    // behind it.
    const HandleLock<Scene> b(mScenes[1]);
    read.AddElement(0, nullptr, &b, nullptr);
    ASSERT_EQ(metatest::ReadObject("refs.bin", &read, type), eMetaOp_Succeed);
    EXPECT_EQ(Names(read), (std::vector<std::string>{"b.scene", "c.scene", "a.scene"}));
    // Scenes a and c are each held by the written and the read array; b is held by the read array
    // and by the local lock.
    EXPECT_EQ(Locks(), (std::vector<int>{2, 2, 2}));

    // Sizes are compared first; two empty arrays are equivalent.
    MetaEquivalence eq{true, &read};
    Meta::PerformOperation(&array, type, nullptr, eMetaOp_Equivalence, &eq);
    EXPECT_FALSE(eq.mbEqual);
    // Without b the read array is c, a like the written one.
    read.RemoveElement(0);
    eq = MetaEquivalence{false, &read};
    Meta::PerformOperation(&array, type, nullptr, eMetaOp_Equivalence, &eq);
    EXPECT_TRUE(eq.mbEqual);
    SceneLocks none, alsoNone;
    eq = MetaEquivalence{false, &alsoNone};
    Meta::PerformOperation(&none, type, nullptr, eMetaOp_Equivalence, &eq);
    EXPECT_TRUE(eq.mbEqual);
}

TEST_F(SceneContainersTest, DamagedStoredArraysFailWithoutReadingPastTheEnd)
{
    MetaClassDescription* type = GetMetaClassDescription<SceneLocks>();
    struct Case {
        const char* mName;
        streamtest::Bytes mBody;
    };
    // Promises two names but holds one whole name, then a length of 40 with a single byte behind
    // it.
    streamtest::Bytes cut;
    streamtest::PutU32(cut, 2);
    streamtest::PutString(cut, "a.scene");
    streamtest::PutU32(cut, 40);  // a name longer than what is left
    cut.push_back('B');
    streamtest::Bytes negative, huge;
    // Read as a signed 32-bit count this is -1, while the next is 2147483647, the largest such
    // count.
    streamtest::PutU32(negative, 0xFFFFFFFFu);
    streamtest::PutU32(huge, 0x7FFFFFFFu);
    const Case cases[] = {{"cut short", cut}, {"negative count", negative}, {"huge count", huge}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        // Collects the console output of this case, since a failed read must also report
        // something.
        ConsoleCapture console;
        MetaStream in;
        ASSERT_TRUE(streamtest::OpenBytes(in, metatest::PlainStream(c.mBody)));
        SceneLocks array;
        EXPECT_EQ(Meta::PerformOperation(&array, type, nullptr, eMetaOp_Serialize, &in), eMetaOp_Fail);
        EXPECT_TRUE(in.GetErrorFlags() & MetaStream::kErrorUnusable);
        EXPECT_FALSE(console.Lines().empty());
        // The capacity must not follow the count in the stream: a huge count has to fail before
        // memory is taken for it.
        EXPECT_LE(array.mCapacity, 64);
    }
    EXPECT_EQ(Locks()[1], 0);
}

// The interface rules of the arrays, checked once for each element kind of the scene module.
template <class T>
void ExpectArrayInterface(const char* kind, const T& value, bool (*isDefault)(const T&))
{
    // All element kinds run through the same lines, so the trace names the kind in a failure. The
    // value passed in must not count as default under isDefault, because the checks of elements 0
    // and 4 rely on that.
    SCOPED_TRACE(kind);
    DCArray<T> array;
    EXPECT_EQ(array.GetElementName(12), "12");
    array.RemoveElement(0);  // nothing to remove
    EXPECT_EQ(array.GetNumElements(), 0);
    array.AddElement(0, nullptr, &value, nullptr);
    EXPECT_EQ(array.mCapacity, 4);
    for (int i = 1; i < 4; ++i)
        array.AddElement(i, nullptr, &value, nullptr);
    EXPECT_EQ(array.mCapacity, 4);
    // A null value puts a default element in place and shifts the rest up; the fifth grows to 8.
    array.AddElement(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(array.mCapacity, 8);
    ASSERT_EQ(array.GetNumElements(), 5);
    // After the insertion the default element is at 1, the original first value is still at 0 and
    // the other three are at 2 to 4.
    EXPECT_TRUE(isDefault(array[1]));
    EXPECT_FALSE(isDefault(array[0]));
    EXPECT_FALSE(isDefault(array[4]));
    T* block = array.mpStorage;
    array.Resize(0);
    EXPECT_EQ(array.GetNumElements(), 0);
    // The same address shows that emptying keeps the storage for later additions.
    EXPECT_EQ(array.mpStorage, block);
}

TEST_F(SceneContainersTest, TheInterfaceRulesHoldForEveryElementKind)
{
    const HandleLock<Scene> lock(mScenes[0]);
    ExpectArrayInterface<HandleLock<Scene>>("locked scene", lock,
                                            [](const HandleLock<Scene>& h) { return h.IsEmpty(); });
    // The helper's array is gone by now, so the single lock is that of the local variable.
    EXPECT_EQ(Locks()[0], 1);

    Ptr<Agent> hero = MakeAgent("Hero");
    ExpectArrayInterface<Ptr<Agent>>("agent", hero, [](const Ptr<Agent>& p) { return p == nullptr; });
    // Agent pointers are not counted: the agent lives on through all of that.
    EXPECT_NE(Agent::FindAgent("hero"), nullptr);

    ExpectArrayInterface<unsigned short>("unsigned short", 7, [](const unsigned short& v) { return v == 0; });

    // A new edge has vert1ID -1 and thickness 1, which is what the check below takes as default;
    // the 4 makes this one differ.
    Edge edge;
    edge.vert1ID = 4;
    ExpectArrayInterface<Edge>("edge", edge, [](const Edge& e) { return e.vert1ID == -1 && e.edgeThikness == 1.0f; });

    const Scene::AddSceneInfo add{String("Room.scene"), String("OnRoom")};
    ExpectArrayInterface<Scene::AddSceneInfo>("pending add", add,
                                              [](const Scene::AddSceneInfo& a) { return a.mSceneName.Empty(); });
}

TEST_F(SceneContainersTest, AnArrayOfShortsIsDescribedWithItsBuiltInElement)
{
    MetaClassDescription* type = GetMetaClassDescription<DCArray<unsigned short>>();
    EXPECT_STREQ(type->mpTypeInfoName, "class DCArray<unsigned short>");
    MetaClassDescription* element = GetMetaClassDescription<unsigned short>();
    EXPECT_EQ(element->mFlags & 0x6u, 0x6u);
    EXPECT_EQ(element->mpFirstMember, nullptr);
    DCArray<unsigned short> strip;
    // The last value is the largest an unsigned short holds, so both of its bytes are seen in the
    // stored form.
    for (unsigned short v : {3, 1, 0xFFFF})
        strip.AppendElement(v);
    ASSERT_EQ(metatest::WriteObject("c:\\save\\strip.bin", &strip, type), eMetaOp_Succeed);
    // The count 3 takes four bytes, low byte first, and then each element takes two: 3, 1 and
    // 0xFFFF.
    const streamtest::Bytes expected = {3, 0, 0, 0, 3, 0, 1, 0, 0xFF, 0xFF};
    bool exact = false;
    EXPECT_EQ(metatest::ReadBody("strip.bin", int(expected.size()), &exact), expected);
    EXPECT_TRUE(exact);
}

TEST_F(SceneContainersTest, TheNameMapAndThePendingAdds)
{
    Scene* scene = MakeScene("Room");
    // The map's elements are described as pointers to agent information. Such a description has no
    // members, no object operations and no way to make a new one.
    MetaClassDescription* pointer = scene->mAgentInfoMap.GetContainerDataClassDescription();
    ASSERT_NE(pointer, nullptr);
    EXPECT_STREQ(pointer->mpTypeInfoName, "class Scene::AgentInfo *");
    EXPECT_EQ(pointer->mpFirstMember, nullptr);
    EXPECT_EQ(pointer->mpVTable, nullptr);
    EXPECT_EQ(pointer->mMetaOperationsList, nullptr);
    EXPECT_EQ(pointer->New(), nullptr);

    // A pending add is described by object operations alone, and its array by its element.
    MetaClassDescription* add = MetaClassDescription::FindByHash(Symbol("Scene::AddSceneInfo"));
    ASSERT_EQ(add, GetMetaClassDescription<Scene::AddSceneInfo>());
    // The initialised bit depends on whether the description has been used yet, so it is masked
    // out before checking that no other flag is set.
    EXPECT_EQ(add->mFlags & ~uint32_t(MetaFlag_Initialized), 0u);
    EXPECT_EQ(add->mpFirstMember, nullptr);
    EXPECT_EQ(add->mMetaOperationsList, nullptr);
    ASSERT_NE(add->mpVTable, nullptr);
    const Scene::AddSceneInfo source{String("b.scene"), String("OnB")};
    auto* copy = static_cast<Scene::AddSceneInfo*>(add->New());
    ASSERT_NE(copy, nullptr);
    // Ends the life of the object New built but keeps its memory, so that the copy can be
    // constructed in the same place. Without this step the first object's strings would be
    // overwritten undestroyed. Delete later ends the copy.
    add->Destroy(copy);
    add->CopyConstruct(copy, &source);
    EXPECT_EQ(copy->mSceneName, "b.scene");
    EXPECT_EQ(copy->mCallback, "OnB");
    add->Delete(copy);
    MetaClassDescription* addArray = MetaClassDescription::FindByHash(Symbol("DCArray<Scene::AddSceneInfo>"));
    ASSERT_EQ(addArray, GetMetaClassDescription<DCArray<Scene::AddSceneInfo>>());
    DCArray<Scene::AddSceneInfo> pending;
    EXPECT_EQ(pending.GetContainerDataClassDescription(), add);

    // Pending adds grow as the interface's insertion does.
    Scene::RequestAdd(String("a.scene"), String("OnA"));
    const DCArray<Scene::AddSceneInfo>& adds = Scene::GetPendingAdds();
    // Expects exactly one entry, so the pending list, which is shared by all scenes, must be empty
    // when the test begins.
    ASSERT_EQ(adds.GetSize(), 1);
    EXPECT_EQ(adds.mCapacity, 4);
    EXPECT_EQ(adds[0].mSceneName, "a.scene");
    EXPECT_EQ(adds[0].mCallback, "OnA");

    // An empty set of cameras is made and goes away as any set does.
    Set<Ptr<Camera>> cameras;
    EXPECT_EQ(cameras.GetNumElements(), 0);
}

TEST_F(SceneContainersTest, RemovingFromAFloatMapByPosition)
{
    using Weights = Map<String, float, std::less<String>>;
    struct Case {
        int mIndex;
        std::vector<std::string> mLeft;
    };
    // Positions count in key order, not in the order of insertion: the map is filled as c, a, b,
    // yet position 0 is a and 2 is c. The indexes -1 and 3 lie just outside and remove nothing.
    const Case cases[] = {
        {-1, {"a", "b", "c"}},
        {3, {"a", "b", "c"}},
        {0, {"b", "c"}},
        {2, {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mIndex);
        ConsoleCapture console;
        Weights weights{{"c", 3.0f}, {"a", 1.0f}, {"b", 2.0f}};
        weights.RemoveElement(c.mIndex);
        std::vector<std::string> left;
        for (const auto& entry : weights)
            left.push_back(entry.first.c_str());
        EXPECT_EQ(left, c.mLeft);
    }
    // Setting without a value stores 0.
    Weights weights{{"a", 1.0f}};
    const String key("a");
    weights.SetElement(0, &key, nullptr, nullptr);
    EXPECT_EQ(weights[key], 0.0f);
}

} // namespace
} // namespace scenetest
