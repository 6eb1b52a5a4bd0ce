/*
 * Holds the one table of calls that scenes make into other subsystems, and lists its slots in the
 * seam catalog. Those who fill an entry and those who call it reach the same table through Get(),
 * so a filled entry stays in force until it is replaced or ResetSceneSeams runs. Nine slots are
 * registered with the name of a test, and two as unfilled with the reason.
 */
#include "scene/SceneSeams.h"

#include "foundation/SeamCatalog.h"

SceneSeams& SceneSeams::Get()
{
    // Built on the first call, so static initializers in other source files can use the table
    // whatever order they run in.
    static SceneSeams sSeams;
    return sSeams;
}

void ResetSceneSeams()
{
    // Assigns over the table in place, so references already taken from Get() stay valid.
    SceneSeams::Get() = SceneSeams();
}

// The seam catalog: every slot of the tables this file holds.
ZARN_SEAM_TABLE(SceneSeams, SceneSeams::Get());
ZARN_SEAM_SLOT(SceneSeams, LockReferencedScenes, "SceneWiringTest.AReferencedScenesAgentsJoinTheRoomWithTheirKeysWhileItIsOpen");
ZARN_SEAM_SLOT(SceneSeams, CreateReferencedAgents, "SceneWiringTest.AReferencedScenesAgentsJoinTheRoomWithTheirKeysWhileItIsOpen");
ZARN_SEAM_SLOT(SceneSeams, UnlinkAllSourceProps, "SceneWiringTest.AReferencedScenesAgentsJoinTheRoomWithTheirKeysWhileItIsOpen");
ZARN_SEAM_SLOT(SceneSeams, LinkSourceProps, "SceneWiringTest.AReferencedScenesAgentsJoinTheRoomWithTheirKeysWhileItIsOpen");
ZARN_SEAM_SLOT(SceneSeams, ResetSubtitles, "SceneWiringTest.OpeningASceneClosesTheSubtitleSequenceLeftOpen");
ZARN_SEAM_SLOT(SceneSeams, PurgeUnreferencedControllers, "SceneWiringTest.AClosingSceneFreesTheControllersNobodyHolds");
ZARN_SEAM_SLOT(SceneSeams, MarkSceneControllers, "EngineFixture.AScenesTimeScaleMarksTheControllersOfThatSceneAlone");
ZARN_SEAM_SLOT(SceneSeams, RequestFrameSkip, "EngineRenderDeviceTest.CamerasFollowTheWindowSizeAndARemovedCameraLayerSkipsAFrame");
ZARN_SEAM_SLOT(SceneSeams, ResetDialogs, "SceneWiringTest.RemovingEverySceneEndsTheRunningDialogs");
ZARN_SEAM_SLOT_UNFILLED(SceneSeams, ClearAllTriggers,
                        "every agent a removal destroys takes its selectable out of every trigger as it goes");
ZARN_SEAM_SLOT_UNFILLED(SceneSeams, RemoveAllPhysicsStates,
                        "every agent a removal destroys takes its flight off the moving list as it goes");
