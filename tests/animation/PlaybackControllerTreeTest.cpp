// Controllers linked to each other and to their users: parents and children with time sync,
// contributions, the active state from the root, the callback lists' walks and resource locks.

#include "ControllerTestUtil.h"

#include "foundation/Set.h"
#include "resources/HandleObjectInfo.h"

namespace controllertest {
namespace {

using ControllerTree = ControllerTest;

// Takes itself off its list while its list runs.
class SelfRemover : public FunctionBase {
public:
    // Both pointers are borrowed: the log and the list must outlive the callback, which frees
    // neither.
    SelfRemover(Log* log, PlaybackController::CallbackList* list) : mpLog(log), mpList(list) {}
    void* GetTarget() const override { return mpLog; }
    bool Call(void*, MetaClassDescription*) override
    {
        mpLog->push_back("self");
        // Unlinking comes before the delete, so the list is not left holding a freed callback.
        // After `delete this` no member may be read, which is why the log entry is written first
        // and the result is a constant.
        mpList->Remove(this);
        delete this;
        return true;
    }
    // Equality is by identity, so two removers that share a log still count as different bindings.
    bool IsSameBinding(const FunctionBase& other) const override { return &other == this; }

private:
    Log* mpLog;
    PlaybackController::CallbackList* mpList;
};

// Follows the sibling chain from mpFirstChild, so the result keeps the chain's own order and is
// empty for a parent without children. The pointers are borrowed and add no references.
std::vector<PlaybackController*> Children(const PlaybackController& parent)
{
    std::vector<PlaybackController*> children;
    for (PlaybackController* c = parent.mpFirstChild.Get(); c != nullptr; c = c->mpNextSibling.Get())
        children.push_back(c);
    return children;
}

TEST_F(ControllerTree, ChildrenAreListedNewestFirstAndHoldEachOther)
{
    Ptr<PlaybackController> parent = MakeController(5.0f);
    Ptr<PlaybackController> a = MakeController(5.0f), b = MakeController(5.0f), c = MakeController(5.0f);
    for (PlaybackController* child : {a.Get(), b.Get(), c.Get()})
        child->SetParent(parent);
    // SetParent puts the new child at the head of the chain, so attaching a, b, c in that order
    // reads back as c, b, a.
    EXPECT_EQ(Children(*parent), (std::vector<PlaybackController*>{c.Get(), b.Get(), a.Get()}));
    EXPECT_EQ(c->GetParent().Get(), parent.Get());
    EXPECT_EQ(c->GetTopController().Get(), parent.Get());
    EXPECT_EQ(parent->GetTopController().Get(), parent.Get());
    EXPECT_EQ(parent->mCompletedCallbacks.GetCount(), 3);
    // Each child: the test, the link to it and the parent's completed hook.
    EXPECT_EQ(a->mRefCount, 3);
    // The test's own Ptr and one reference from each of the three children make 4, so a parent
    // stays alive while children are linked to it.
    EXPECT_EQ(parent->mRefCount, 4);

    PlaybackController::ChildSet children;
    parent->GetChildren(children);
    EXPECT_EQ(children.size(), 3u);

    // Moving a child to another parent unlinks it and its hook from the first.
    Ptr<PlaybackController> other = MakeController(5.0f);
    b->SetParent(other);
    EXPECT_EQ(Children(*parent), (std::vector<PlaybackController*>{c.Get(), a.Get()}));
    EXPECT_EQ(parent->mCompletedCallbacks.GetCount(), 2);
    EXPECT_EQ(Children(*other), std::vector<PlaybackController*>{b.Get()});
}

TEST_F(ControllerTree, TimeSyncIsPushedDownAndStopsWhereNothingChanged)
{
    Ptr<PlaybackController> parent = MakeController(5.0f);
    Ptr<PlaybackController> synced = MakeController(5.0f), grandchild = MakeController(5.0f),
                            unsynced = MakeController(5.0f);
    // The chain is parent, synced, grandchild, with time sync on both links. The controller named
    // unsynced hangs under synced without the flag, so it shows that a pushed time passes by a
    // child that did not ask for it.
    synced->SetParent(parent);
    synced->SyncTimeToParent();
    grandchild->SetParent(synced);
    grandchild->SyncTimeToParent();
    unsynced->SetParent(synced);

    parent->SetTime(1.0f);
    EXPECT_EQ(synced->mSyncTime, 1.0f);
    EXPECT_EQ(grandchild->mSyncTime, 1.0f);
    EXPECT_EQ(synced->mTime, 0.0f) << "the child's own clock stays";
    EXPECT_EQ(unsynced->mSyncTime, 0.0f);

    // The 7 is a marker that no SetTime here would produce. Setting the parent to the 1 it already
    // has must leave the marker in place, while the change to 2 must overwrite it.
    grandchild->mSyncTime = 7.0f;
    parent->SetTime(1.0f);
    EXPECT_EQ(grandchild->mSyncTime, 7.0f) << "an unchanged time visits no child";
    parent->SetTime(2.0f);
    EXPECT_EQ(grandchild->mSyncTime, 2.0f);

    // A synced child's own time is not published while it follows its parent.
    synced->SetTime(0.5f);
    EXPECT_EQ(synced->mTime, 0.5f);
    EXPECT_EQ(synced->mSyncTime, 2.0f);

    // Leaving, it presents its own time again, and its own synced children follow.
    parent->Complete();
    // The published time goes from the parent's 2 back to the 0.5 that synced was given while it
    // was following. The grandchild is still linked to synced and receives the same 0.5.
    EXPECT_EQ(synced->mSyncTime, 0.5f);
    EXPECT_EQ(grandchild->mSyncTime, 0.5f);
    // The flag outlives the link: completing the parent detaches the child but leaves its wish for
    // time sync set.
    EXPECT_TRUE(synced->HasAny(PlaybackController::eTimeSynced));
}

TEST_F(ControllerTree, EffectiveContributionsMultiplyDownTheTree)
{
    Ptr<PlaybackController> parent = MakeController(5.0f);
    Ptr<PlaybackController> child = MakeController(5.0f), forced = MakeController(5.0f);
    // Both contributions are set before the link is made, so attaching has to compute the product
    // itself: 0.5 times 0.5 gives the 0.25 expected below.
    parent->SetContribution(0.5f);
    child->SetContribution(0.5f);
    child->SetParent(parent);
    forced->SetParent(parent);
    forced->SetContributionForcedZero(true);
    EXPECT_EQ(child->mEffectiveContribution, 0.25f);
    EXPECT_EQ(forced->mEffectiveContribution, 0.0f);
    // The effective contribution is kept up to date even in an idle tree, but the mixer's share is
    // 0 until the tree plays. Play and Stop below switch that share between 0 and 0.25 and leave
    // the product alone.
    EXPECT_EQ(child->mMixerContribution, 0.0f);

    parent->Play();
    EXPECT_EQ(child->mMixerContribution, 0.25f);
    EXPECT_EQ(forced->mMixerContribution, 0.0f);
    parent->Stop();
    EXPECT_EQ(child->mMixerContribution, 0.0f);
    EXPECT_EQ(child->mEffectiveContribution, 0.25f);

    parent->SetContribution(1.0f);
    EXPECT_EQ(child->mEffectiveContribution, 0.5f);
    EXPECT_EQ(forced->mEffectiveContribution, 0.0f) << "forced to zero stays 0";
    forced->SetContributionForcedZero(false);
    // Lifting the force brings back the ordinary product at once, here 1 times 1, without another
    // SetContribution on the parent.
    EXPECT_EQ(forced->mEffectiveContribution, 1.0f);

    // Setting the value a controller already has reaches no child.
    child->mEffectiveContribution = 0.9f;
    parent->SetContribution(1.0f);
    EXPECT_EQ(child->mEffectiveContribution, 0.9f);

    // Leaving, a child weighs by its own contribution alone.
    parent->Complete();
    // The 0.9 planted above is gone, which shows that leaving the parent recomputes the value from
    // the child's own 0.5.
    EXPECT_EQ(child->mEffectiveContribution, 0.5f);
}

TEST_F(ControllerTree, TheTreeIsActiveWhileItsRootPlays)
{
    Log log;
    Ptr<PlaybackController> root = MakeController(5.0f);
    Ptr<PlaybackController> child = MakeController(5.0f), grandchild = MakeController(5.0f);
    // The grandchild is attached before its parent joins the playing root, so activation has to
    // travel down through a subtree that already exists. The hooks also go on before that, so the
    // log catches the one "active" caused by joining.
    grandchild->SetParent(child);
    HookAll(*child, log);
    root->Play();
    child->SetParent(root);
    EXPECT_TRUE(child->IsActive());
    EXPECT_TRUE(grandchild->IsActive());
    EXPECT_EQ(grandchild->mMixerContribution, 1.0f);

    // A child's withdrawn request leaves it active while its root plays.
    child->Play();
    child->SetActive(false);
    EXPECT_TRUE(child->IsActive());
    EXPECT_FALSE(child->HasAny(PlaybackController::ePlayRequested));
    EXPECT_EQ(log, (Log{"active"})) << "Play on an active child requests nothing";
    child->SetActiveIfChanged(true);
    EXPECT_EQ(log, (Log{"active"}));

    // Attached to an idle parent, a subtree goes idle.
    Ptr<PlaybackController> idle = MakeController(5.0f);
    child->SetParent(idle);
    EXPECT_FALSE(child->IsActive());
    EXPECT_FALSE(grandchild->IsActive());
    EXPECT_EQ(grandchild->mMixerContribution, 0.0f);
    // Starting the new root reaches two levels down, so the subtree now follows this root and no
    // longer the first one, which is still playing.
    idle->Play();
    EXPECT_TRUE(grandchild->IsActive());
}

TEST_F(ControllerTree, ChildrenLeaveACompletedParentInTurn)
{
    Ptr<PlaybackController> parent = MakeController(5.0f);
    Ptr<PlaybackController> played = MakeController(5.0f), unplayed = MakeController(5.0f);
    played->SetParent(parent);
    unplayed->SetParent(parent);
    // This is the only difference between the two children: played has a request of its own, while
    // unplayed is active only because its parent is. It decides which of them stays active after
    // the parent completes.
    played->SetActive(true);
    parent->Play();
    ASSERT_TRUE(unplayed->IsActive());
    parent->Complete();

    EXPECT_EQ(parent->mpFirstChild.Get(), nullptr);
    EXPECT_EQ(parent->mCompletedCallbacks.GetCount(), 0);
    // Both directions of every link are gone, the children's references to the parent as well as
    // the parent's link and hook on each child, so the test's own Ptr is the one reference left on
    // each controller.
    EXPECT_EQ(parent->mRefCount, 1);
    for (PlaybackController* child : {played.Get(), unplayed.Get()}) {
        EXPECT_EQ(child->GetParent().Get(), nullptr);
        EXPECT_EQ(child->mRefCount, 1);
    }
    EXPECT_TRUE(played->IsActive()) << "its own play request decides";
    EXPECT_FALSE(unplayed->IsActive());
    EXPECT_EQ(unplayed->mMixerContribution, 0.0f);

    // Nobody else holds them: the next purge deletes them.
    played = nullptr;
    unplayed = nullptr;
    PlaybackController::PurgeUnreferenced();
    // The parent is the controller that remains, because the test still holds it.
    EXPECT_EQ(PlaybackController::GetList().GetCount(), 1);
}

TEST_F(ControllerTree, ACallbackMayTakeItselfOrOthersOffTheListThatRuns)
{
    Log log;
    Ptr<PlaybackController> c = MakeController(5.0f);
    auto& list = c->mEndCallbacks;
    // Five callbacks go on the list. The first unlinks and deletes itself while it runs, and "c"
    // removes and deletes "d", the one right behind it. A walk that fetched its next entry before
    // calling "c" and did not learn of the removal would step into freed memory.
    list.PushBack(new SelfRemover(&log, &list));
    Hook(list, log, "b");
    LogCallback* remover = Hook(list, log, "c");
    LogCallback* doomed = Hook(list, log, "d");
    Hook(list, log, "e");
    remover->mAction = [&list, doomed](PlaybackController*) {
        list.Remove(doomed);
        delete doomed;
    };
    c->CallEndCallbacks();
    EXPECT_EQ(log, (Log{"self", "b", "c", "e"}));
    // Of the five, the self-remover and "d" are gone, which leaves "b", "c" and "e".
    EXPECT_EQ(list.GetCount(), 3);

    // Unhooking finds a callback by its binding; an absent one changes nothing.
    EXPECT_TRUE(FunctionBase::RemoveFromList(list, LogCallback(&log, "b")));
    EXPECT_FALSE(FunctionBase::RemoveFromList(list, LogCallback(&log, "b")));
    EXPECT_EQ(list.GetCount(), 2);

    // Callbacks get the controller itself.
    PlaybackController* seen = nullptr;
    LogCallback* probe = Hook(c->mCompletedCallbacks, log, "x");
    probe->mAction = [&seen](PlaybackController* arg) { seen = arg; };
    c->Complete();
    EXPECT_EQ(seen, c.Get());
}

TEST_F(ControllerTree, ResourceLocksLastAsLongAsTheController)
{
    std::vector<HandleObjectInfo*> entries;
    for (int i = 0; i < 11; ++i)
        entries.push_back(HandleObjectInfo::Create(String(("lock" + std::to_string(i) + ".prop").c_str()), nullptr, nullptr));
    Ptr<PlaybackController> c = MakeController(5.0f);
    for (HandleObjectInfo* entry : entries)
        c->LockObject(entry);
    // Locking an entry again is not merged with the first lock: eleven entries give twelve
    // records, and entry 0 is counted twice. Its count can therefore only return to 0 if the
    // controller releases one lock per record.
    c->LockObject(entries[0]);
    EXPECT_EQ(c->mObjectLocks.mCapacity, 20);
    EXPECT_EQ(c->mObjectLocks.GetSize(), 12);
    EXPECT_EQ(entries[0]->GetLockCount(), 2);
    EXPECT_EQ(entries[10]->GetLockCount(), 1);

    // The counts are read after the purge, because dropping the last Ptr leaves the deletion to
    // PurgeUnreferenced, and it is the controller's end that releases the locks.
    c = nullptr;
    PlaybackController::PurgeUnreferenced();
    for (HandleObjectInfo* entry : entries) {
        EXPECT_EQ(entry->GetLockCount(), 0);
        EXPECT_EQ(entry->GetHandleCount(), 0);
    }
    // With no lock or handle left on them, the entries made here can be freed and do not linger
    // into later tests.
    HandleObjectInfo::FreeUnreferencedEntries();
}

} // namespace
} // namespace controllertest
