/*
 * Checks how a pixel finds an agent through its box. The first tests cover the selectable's set-up
 * from property sets and the segment test alone; those after them cover the choice among boxes,
 * where scenes compete by priority and the boxes of one scene by distance, then age. The picking
 * tests build viewed scenes with the fixture's helpers, change an agent or scene and ask Picked
 * again; HitTest is asked beside it to tell plain geometry from the rules of picking.
 */
#include "PickFixture.h"

#include "foundation/Color.h"
#include "meta/MetaFoundationTypes.h"

using namespace scenetest;

namespace {

// The centre pixel looks straight along +Z.
constexpr int32_t kCx = 320;
constexpr int32_t kCy = 240;

class SelectableTest : public PickFixture {
protected:
    static Color SelectionColor(Agent& agent)
    {
        Color colour;
        EXPECT_TRUE(agent.GetRuntimeProps()->GetKeyValue(Symbol("Selection Color"), colour));
        return colour;
    }
};

TEST_F(SelectableTest, ModuleSetsGiveTheBoxTheFlagAndTheTriggerZone)
{
    Scene* room = ViewedScene("Room");
    Agent* crate = Box(room, "Crate", Vector3(0, 0, 5));
    Selectable* s = SelectableOf(crate);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetAgent(), crate);
    ExpectNear(s->mBoundingBox.mMin, Vector3(-0.5f, -0.5f, -0.5f));
    ExpectNear(s->mBoundingBox.mMax, Vector3(0.5f, 0.5f, 0.5f));
    EXPECT_TRUE(s->mbGameSelectable);
    EXPECT_EQ(s->mSelectionOrder, 0);
    EXPECT_EQ(SelectionColor(*crate), Color(1, 1, 0, 1));
    EXPECT_EQ(TriggerOf(crate), nullptr);

    // The keys reach the members after the set is processed.
    SetKey(*crate, "Extents Max", Vector3(2, 3, 4));
    SetKey(*crate, "Game Selectable", false);
    ExpectNear(s->mBoundingBox.mMax, Vector3(2, 3, 4));
    EXPECT_FALSE(s->mbGameSelectable);

    // A trigger's set stands on the selectable's: the zone is its box.
    Agent* door = Place(room, "Door", Vector3(), mTriggerClass);
    Selectable* zone = SelectableOf(door);
    ASSERT_NE(zone, nullptr);
    ASSERT_NE(TriggerOf(door), nullptr);
    ExpectNear(zone->mBoundingBox.mMin, Vector3(-0.5f, 0, -0.5f));
    ExpectNear(zone->mBoundingBox.mMax, Vector3(0.5f, 0.25f, 0.5f));
    EXPECT_FALSE(zone->mbGameSelectable);
    EXPECT_TRUE(TriggerOf(door)->mbEnabled);
    EXPECT_EQ(SelectionColor(*door), Color(1, 0.25f, 0.25f, 1));

    // The list is in creation order.
    EXPECT_EQ(Selectable::GetSelectableList().GetHead(), s);
    EXPECT_EQ(Selectable::SelectableList::Next(s), zone);
}

TEST_F(SelectableTest, SegmentTestAgainstAUnitBox)
{
    const BoundingBox box(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    struct Case {
        const char* mpWhat;
        Vector3 mStart;
        Vector3 mDir;
        bool mbHit;
        float mT;
    };
    // The segment's length in units; t is a fraction of it. From z = -5 the face at z = -1 is 4
    // units off, so t = 4 / 10000 = 0.0004.
    const float far = 10000.0f;
    // A segment that ends inside the box gives t = 1, not the point of entry: from z = -9999.5 it
    // ends at z = 0.5 and crosses the face at z = -1 at about 0.99985, yet 1 is expected. From z =
    // -10005 it ends at z = -5, short of the box.
    const Case cases[] = {
        {"start inside never hits", Vector3(0, 0, 0), Vector3(0, 0, 1), false, 0},
        {"start on a face counts as inside", Vector3(1, 0, 0), Vector3(1, 0, 0), false, 0},
        {"front face", Vector3(0, 0, -5), Vector3(0, 0, 1), true, 4 / far},
        {"back face from behind", Vector3(0, 0, 5), Vector3(0, 0, -1), true, 4 / far},
        {"x face", Vector3(-3, 0.5f, 0.5f), Vector3(1, 0, 0), true, 2 / far},
        {"y face", Vector3(0.5f, 9, 0), Vector3(0, -1, 0), true, 8 / far},
        {"pointing away", Vector3(0, 0, -5), Vector3(0, 0, -1), false, 0},
        {"passing beside", Vector3(2, 0, -5), Vector3(0, 0, 1), false, 0},
        {"grazing an edge counts", Vector3(1, 1, -5), Vector3(0, 0, 1), true, 4 / far},
        {"end inside", Vector3(0, 0, -far + 0.5f), Vector3(0, 0, 1), true, 1},
        {"out of reach", Vector3(0, 0, -far - 5), Vector3(0, 0, 1), false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a hit that left t unwritten would fail the comparison; after a
        // miss t is not looked at.
        float t = -1;
        EXPECT_EQ(Selectable::TestSegment(box, c.mStart, c.mDir, t), c.mbHit) << c.mpWhat;
        if (c.mbHit) {
            // In units of length the tolerance is 1e-6 * 10000 = 0.01.
            EXPECT_NEAR(t, c.mT, 1e-6f) << c.mpWhat;
        }
    }
    // A box of no thickness and a reversed box give answers, not faults.
    float t = 0;
    EXPECT_TRUE(Selectable::TestSegment(BoundingBox(Vector3(-1, -1, 0), Vector3(1, 1, 0)), Vector3(0, 0, -5),
                                        Vector3(0, 0, 1), t));
    EXPECT_FALSE(Selectable::TestSegment(BoundingBox(Vector3(1, 1, 1), Vector3(-1, -1, -1)), Vector3(0, 0, -5),
                                         Vector3(0, 0, 1), t));
}

TEST_F(SelectableTest, NearestWinsWithinASceneAndTheOlderOnATie)
{
    Scene* room = ViewedScene("Room");
    Agent* far = Box(room, "Far", Vector3(0, 0, 10));
    Agent* near = Box(room, "Near", Vector3(0, 0, 5));
    EXPECT_EQ(Picked(kCx, kCy), near);
    // The ray through the left of the picture passes beside both.
    EXPECT_EQ(Picked(0, kCy), nullptr);

    // A twin at the same place is hit at the same point: the older one stays.
    Box(room, "Twin", Vector3(0, 0, 5));
    EXPECT_EQ(Picked(kCx, kCy), near);
    near->SetHidden(true);
    // The twin at z = 5 still stands before Far at z = 10, so hiding the older box must not let
    // Far through.
    EXPECT_NE(Picked(kCx, kCy), far);
}

TEST_F(SelectableTest, HigherPrioritySceneWinsOverANearerBox)
{
    Scene* low = ViewedScene("Low", 0);
    Scene* high = ViewedScene("High", 5);
    // Distance counts only inside one scene: 3 units at priority 0 lose to 20 units at priority 5.
    Agent* nearLow = Box(low, "NearLow", Vector3(0, 0, 3));
    Agent* farHigh = Box(high, "FarHigh", Vector3(0, 0, 20));
    EXPECT_EQ(Picked(kCx, kCy), farHigh);
    // Once the high scene takes no input, the low one answers.
    high->SetInputEnabled(false);
    EXPECT_EQ(Picked(kCx, kCy), nearLow);
    // Input is restored first, so that hiding alone must take the high scene out.
    high->SetInputEnabled(true);
    high->SetHidden(true);
    EXPECT_EQ(Picked(kCx, kCy), nearLow);
}

TEST_F(SelectableTest, WhatIsNeverPickedStillAnswersTheHitTest)
{
    Scene* room = ViewedScene("Room");
    Agent* crate = Box(room, "Crate", Vector3(0, 0, 5));
    Selectable* s = SelectableOf(crate);
    ASSERT_NE(s, nullptr);
    struct Case {
        const char* mpWhat;
        // With undo false the function puts the obstacle up, with true it takes it away.
        void (*mpApply)(Agent&, Scene&, bool undo);
        bool mbPickedWhenAnyMayBe;
    };
    const Case cases[] = {
        {"hidden agent", [](Agent& a, Scene&, bool undo) { a.SetHidden(!undo); }, false},
        {"hidden scene", [](Agent&, Scene& sc, bool undo) { sc.SetHidden(!undo); }, false},
        {"scene without input", [](Agent&, Scene& sc, bool undo) { sc.SetInputEnabled(undo); }, false},
        {"not game selectable",
         [](Agent& a, Scene&, bool undo) {
             a.GetRuntimeProps()->SetKeyValue(Symbol("Game Selectable"), undo);
             // mbGameSelectable takes on the key's value only when modified sets are processed.
             PropertySet::ProcessAllModified();
         },
         true},
    };
    for (const Case& c : cases) {
        // Also shows that the case before was undone, since all cases share one crate and room.
        ASSERT_EQ(Picked(kCx, kCy), crate) << c.mpWhat;
        c.mpApply(*crate, *room, false);
        EXPECT_EQ(Picked(kCx, kCy, true), nullptr) << c.mpWhat;
        // With false as its last argument Picked lifts only the Game Selectable rule; hidden
        // agents, hidden scenes and scenes without input stay out.
        EXPECT_EQ(Picked(kCx, kCy, false), c.mbPickedWhenAnyMayBe ? crate : nullptr) << c.mpWhat;
        EXPECT_TRUE(s->HitTest(kCx, kCy)) << c.mpWhat;
        c.mpApply(*crate, *room, true);
    }
    EXPECT_FALSE(s->HitTest(0, kCy));
}

TEST_F(SelectableTest, ACameraInsideABoxOrWithoutASceneCameraPicksNothing)
{
    Scene* room = ViewedScene("Room");
    // The unit box reaches from z = -0.3 to 0.7 and holds the eye, and a segment that starts
    // inside a box never hits it.
    Agent* around = Box(room, "AroundTheEye", Vector3(0, 0, 0.2f));
    EXPECT_EQ(Picked(kCx, kCy), nullptr);
    EXPECT_FALSE(SelectableOf(around)->HitTest(kCx, kCy));
    Agent* behind = Box(room, "Ahead", Vector3(0, 0, 6));
    EXPECT_EQ(Picked(kCx, kCy), behind);

    // Comes from MakeScene instead of ViewedScene, so it is active without a camera: its box fails
    // the hit test and does not take the pick from Room.
    Scene* dark = MakeScene("Dark", 9);
    dark->Activate();
    Agent* unseen = Box(dark, "Unseen", Vector3(0, 0, 5));
    EXPECT_FALSE(SelectableOf(unseen)->HitTest(kCx, kCy));
    EXPECT_EQ(Picked(kCx, kCy), behind);
}

TEST_F(SelectableTest, ABoxTurnedWithItsAgentIsHitInItsOwnFrame)
{
    Scene* room = ViewedScene("Room");
    Agent* plank = Box(room, "Plank", Vector3(3, 0, 10));
    SetKey(*plank, "Extents Min", Vector3(-0.1f, -0.1f, -4));
    SetKey(*plank, "Extents Max", Vector3(0.1f, 0.1f, 4));
    // Lying along Z at x = 3 the plank is off the centre ray; turned a quarter about Y it spans x.
    EXPECT_EQ(Picked(kCx, kCy), nullptr);
    // The 8 units of length now lie along x, from 3 - 4 = -1 to 3 + 4 = 7, which covers the ray at
    // x = 0; before the turn the box reached only from 2.9 to 3.1.
    plank->mpNode->SetLocalRotation(Quaternion::FromAxisAngle(Vector3(0, 1, 0), 1.5707964f));
    EXPECT_EQ(Picked(kCx, kCy), plank);
}

TEST_F(SelectableTest, ACopyJoinsTheListAndLeavesIt)
{
    Scene* room = ViewedScene("Room");
    Selectable* s = SelectableOf(Box(room, "Crate", Vector3(0, 0, 5)));
    const int before = Selectable::GetSelectableList().GetCount();
    auto* copy = static_cast<Selectable*>(GetMetaClassDescription<Selectable>()->New());
    ASSERT_NE(copy, nullptr);
    // Gone again before the next count, which would otherwise be before + 2.
    GetMetaClassDescription<Selectable>()->Delete(copy);
    auto* twin = new Selectable(*s);
    EXPECT_EQ(Selectable::GetSelectableList().GetCount(), before + 1);
    EXPECT_EQ(twin->GetAgent(), s->GetAgent());
    delete twin;
    EXPECT_EQ(Selectable::GetSelectableList().GetCount(), before);
}

} // namespace
