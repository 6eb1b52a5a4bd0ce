// Locking handles to scenes and skeletons, the scene module's pointers and its typed key values.
#include "SceneFixture.h"

#include "foundation/Crc.h"
#include "meta/MetaFoundationTypes.h"
#include "meta/MetaOperations.h"
#include "navigation/WalkBoxes.h"
#include "resources/HandleMeta.h"
#include "scene/Skeleton.h"

namespace scenetest {
namespace {

// Drives handle locks through the meta operations (set by name, convert, object state), then
// checks node reference counts and typed property keys. Locks reads an entry's lock count by name
// and Convert wraps the conversion operation, so a test can follow one lock as it moves between
// cached scenes. The steps within a test build on each other: each expected count depends on where
// the previous step left the lock. ExpectTypedKey runs one sequence of reads and stores for
// several value types on a child set and its parent.
class SceneHandlesTest : public SceneFixture {
protected:
    static int Locks(const char* name)
    {
        // A plain handle adds no lock, so looking does not disturb the count; -1 marks a handle
        // without an entry, as distinct from an entry with 0 locks.
        const Handle<Scene> h{String(name)};
        return h.GetHandleObjectInfo() ? h.GetHandleObjectInfo()->GetLockCount() : -1;
    }
    static int Convert(void* target, MetaClassDescription* type, const void* from, MetaClassDescription* fromType)
    {
        // The source travels as an untyped pointer, so fromType must describe what it really
        // points to.
        MetaConvertFromInfo info{from, fromType};
        return Meta::PerformOperation(target, type, nullptr, eMetaOp_ConvertFrom, &info);
    }
};

TEST_F(SceneHandlesTest, LockingHandleDescriptionsOfScenesAndSkeletons)
{
    struct Case {
        MetaClassDescription* mType;
        const char* mName;
    };
    const Case cases[] = {
        {GetMetaClassDescription<HandleLock<Scene>>(), "class HandleLock<class Scene>"},
        {GetMetaClassDescription<HandleLock<Skeleton>>(), "class HandleLock<class Skeleton>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        EXPECT_STREQ(c.mType->mpTypeInfoName, c.mName);
        EXPECT_TRUE(c.mType->mFlags & 0x4);
        EXPECT_EQ(c.mType->mpFirstMember, nullptr);
        // Each operation must have its own specialization on the lock type; a null here would mean
        // that none is registered for it.
        for (int32_t id : {eMetaOp_Serialize, eMetaOp_ObjectState, eMetaOp_ToString, eMetaOp_FromString,
                           eMetaOp_Equivalence, eMetaOp_ConvertFrom})
            EXPECT_NE(c.mType->GetOperationSpecialization(id), nullptr) << id;
    }
    // A skeleton lock set by name refers to a skeleton entry, loaded or not.
    HandleLock<Skeleton> bones;
    String name("hero.skl");
    ASSERT_EQ(Meta::PerformOperation(&bones, cases[1].mType, nullptr, eMetaOp_FromString, &name), eMetaOp_Succeed);
    // The entry's kind comes from the handle's type, since no skeleton was made under that name
    // here.
    EXPECT_EQ(bones.GetObjectDescription(), GetMetaClassDescription<Skeleton>());
    EXPECT_EQ(bones.GetHandleObjectInfo()->GetLockCount(), 1);
}

TEST_F(SceneHandlesTest, ALockSetByNameOrConvertedMovesFromEntryToEntry)
{
    MakeScene("first");
    MakeScene("second");
    MetaClassDescription* type = GetMetaClassDescription<HandleLock<Scene>>();
    HandleLock<Scene> lock;

    // Twice by name: one lock on the second scene, none left from it on the first.
    String name("first.scene");
    ASSERT_EQ(Meta::PerformOperation(&lock, type, nullptr, eMetaOp_FromString, &name), eMetaOp_Succeed);
    name = "second.scene";
    ASSERT_EQ(Meta::PerformOperation(&lock, type, nullptr, eMetaOp_FromString, &name), eMetaOp_Succeed);
    // The second name must release the first entry as well as lock the new one, hence 0 and 1.
    EXPECT_EQ(Locks("first.scene"), 0);
    EXPECT_EQ(Locks("second.scene"), 1);

    // From a text, from a plain handle and from another lock of the same type.
    const String text("first.scene");
    ASSERT_EQ(Convert(&lock, type, &text, GetMetaClassDescription<String>()), eMetaOp_Succeed);
    EXPECT_EQ(Locks("first.scene"), 1);
    EXPECT_EQ(Locks("second.scene"), 0);
    const Handle<Scene> plain{String("second.scene")};
    // The plain handle refers to the second scene without locking it, so the count of 1 below is
    // the converted lock alone.
    ASSERT_EQ(Convert(&lock, type, &plain, GetMetaClassDescription<Handle<Scene>>()), eMetaOp_Succeed);
    EXPECT_EQ(lock.GetHandleObjectInfo(), plain.GetHandleObjectInfo());
    EXPECT_EQ(Locks("first.scene"), 0);
    EXPECT_EQ(Locks("second.scene"), 1);
    {
        const HandleLock<Scene> other{Handle<Scene>(String("first.scene"))};
        ASSERT_EQ(Convert(&lock, type, &other, type), eMetaOp_Succeed);
        // Two locks, the converted one and that of "other", which ends with this block and leaves
        // the 1 expected further down.
        EXPECT_EQ(Locks("first.scene"), 2);
        EXPECT_EQ(Locks("second.scene"), 0);
    }

    // Anything else goes to the default conversion, which changes nothing here.
    ConsoleCapture console;
    const int number = 4;
    EXPECT_EQ(Convert(&lock, type, &number, GetMetaClassDescription<int>()), eMetaOp_Fail);
    const Handle<PropertySet> otherKind = MakeSet("other.prop");
    // Also a handle, but to another kind of object, so it is refused like the number.
    EXPECT_EQ(Convert(&lock, type, &otherKind, GetMetaClassDescription<Handle<PropertySet>>()), eMetaOp_Fail);
    // Both failed conversions must leave the lock where it was, on the first scene.
    EXPECT_EQ(Locks("first.scene"), 1);
    lock.Reset();
    EXPECT_EQ(Locks("first.scene"), 0);
}

TEST_F(SceneHandlesTest, ObjectStateFoldsTheNameOfTheEntry)
{
    MakeScene("room");
    MetaClassDescription* type = GetMetaClassDescription<HandleLock<Scene>>();
    HandleLock<Scene> lock;
    // A start value other than zero shows whether an operation continues the checksum or replaces
    // it.
    MetaObjectState state{0x1234u, false};
    ASSERT_EQ(Meta::PerformOperation(&lock, type, nullptr, eMetaOp_ObjectState, &state), eMetaOp_Succeed);
    // An empty lock succeeds but has no name to fold, so the checksum stays as it was.
    EXPECT_EQ(state.mChecksum, 0x1234u);
    lock = Handle<Scene>(String("room.scene"));
    ASSERT_EQ(Meta::PerformOperation(&lock, type, nullptr, eMetaOp_ObjectState, &state), eMetaOp_Succeed);
    const String& name = lock.GetObjectName();
    // The name is folded onto the running value: the CRC starts from 0x1234 and covers the name's
    // characters by length.
    EXPECT_EQ(state.mChecksum, CRC32(0x1234u, name.CStr(), name.Length()));
}

TEST_F(SceneHandlesTest, AgentPointersAreNotCountedAndNodesKnowTheirAgent)
{
    Ptr<Agent> hero = MakeAgent("Hero");
    Node* node = hero->mpNode.Get();
    const int32_t nodeCount = node->mRefCount;
    {
        DCArray<Ptr<Agent>> agents;
        agents.AppendElement(hero);
        // An agent pointer can be made again from the raw pointer a node gives, because it takes
        // no part in counting.
        agents.AppendElement(Ptr<Agent>(node->GetAgent()));
        const Ptr<Node> extra(node);
        // Only the node pointer counts; the two agent pointers in the array add nothing.
        EXPECT_EQ(node->mRefCount, nodeCount + 1);
        agents.RemoveElement(0);
        agents.ClearElements();
    }
    EXPECT_EQ(node->mRefCount, nodeCount);
    // Emptying the array dropped both agent pointers, yet the agent is still there to be found.
    EXPECT_EQ(Agent::FindAgent("hero"), hero);
    EXPECT_EQ(node->GetAgent(), hero.Get());

    // A node nobody owns has no agent; its last counted reference lets it go.
    Ptr<Node> loose = Node::Create();
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->GetAgent(), nullptr);
    // Taken while the loose node is alive, so its release shows as exactly one fewer in use.
    const int32_t inUse = NodePool::Get()->GetInUseCount();
    loose = nullptr;
    EXPECT_EQ(NodePool::Get()->GetInUseCount(), inUse - 1);
}

// The typed key values the scene module reads and writes: a key only a parent holds is found
// when parents are searched and not otherwise, and a store without overwrite leaves it alone.
template <class T>
void ExpectTypedKey(PropertySet& child, PropertySet& parent, const char* key, const T& inherited, const T& local)
{
    SCOPED_TRACE(key);
    const Symbol symbol(key);
    parent.SetKeyValue(symbol, inherited);
    // Starts from the other value, so a read that reports success without writing is caught;
    // inherited and local must therefore differ.
    T out = local;
    EXPECT_TRUE(child.GetKeyValue(symbol, out, 1));
    EXPECT_TRUE(out == inherited);
    out = local;
    EXPECT_FALSE(child.GetKeyValue(symbol, out, 0));
    // A failed read must leave the caller's value untouched.
    EXPECT_TRUE(out == local);
    EXPECT_EQ(child.GetKeyValuePtr(symbol, false), nullptr);
    EXPECT_NE(child.GetKeyValuePtr(symbol, true), nullptr);

    // The parent's key counts as existing, so this store returns true yet puts nothing in the
    // child.
    EXPECT_TRUE(child.SetKeyValue(symbol, local, false));
    EXPECT_FALSE(child.ExistKey(symbol, false));
    EXPECT_TRUE(child.GetKeyValue(symbol, out, 1));
    EXPECT_TRUE(out == inherited);
    // Overwriting stores in the child itself, which the next read proves by not searching parents.
    child.SetKeyValue(symbol, local, true);
    EXPECT_TRUE(child.GetKeyValue(symbol, out, 0));
    EXPECT_TRUE(out == local);
}

TEST_F(SceneHandlesTest, TypedKeysOfTheSceneModuleSearchParentsOnlyWhenAsked)
{
    Handle<PropertySet> parent = MakeSet("parent.prop");
    Handle<PropertySet> child = MakeSet("child.prop", {parent});
    // The calls share one pair of sets, so each needs a key of its own: the child must not hold it
    // beforehand.
    ExpectTypedKey(*child, *parent, "Position", Vector3(1, 2, 3), Vector3(-1, 0, 0));
    ExpectTypedKey(*child, *parent, "Rotation", Quaternion(0, 0.70710677f, 0, 0.70710677f), Quaternion(0, 0, 0, 1));
    ExpectTypedKey(*child, *parent, "Bone", Symbol("head"), Symbol("neck"));
    ExpectTypedKey(*child, *parent, "Ambient", Color(1, 0.5f, 0, 1), Color(0, 0, 0, 1));
    ExpectTypedKey(*child, *parent, "Walk Boxes", Handle<WalkBoxes>(String("floor.wbox")),
                   Handle<WalkBoxes>(String("stairs.wbox")));
}

} // namespace
} // namespace scenetest
