#include "app/SaveGameConnection.h"

#include "app/EngineSeams.h"
#include "app/GameEngine.h"
#include "meta/MetaClassDescription.h"
#include "render/textures/ZarnTexture.h"
#include "resources/SaveGame.h"
#include "resources/SaveGameLinks.h"
#include "scene/Agent.h"
#include "scene/AgentSeams.h"
#include "scene/Node.h"
#include "script/ScriptManager.h"

namespace SaveGameConnection {

void Install()
{
    SaveGameLinks& links = GetSaveGameLinks();
    links.EnableExitActions = [](bool enable) {
        GameEngine::GetHardwareExitReset()->Enable(enable);
        GameEngine::GetHardwareExitPower()->Enable(enable);
        GameEngine::GetHardwareExitChannel()->Enable(enable);
        GameEngine::GetHardwareExitManual()->Enable(enable);
    };
    links.StorageAccess = &GameEngine::PlatformStorageAccess;
    links.SavePrefsFiles = [] { return GameEngine::Get() != nullptr && GameEngine::Get()->SavePrefsFiles(); };
    links.GetCurrentScriptName = [] { return ScriptManager::GetCurrentScriptName(); };
    links.QueueScript = &ScriptManager::QueueScript;
    links.ShutdownScripts = &ScriptManager::Shutdown;
    // A restore resets the game with the steps shutdown takes; each does nothing until its
    // subsystem fills its seam.
    links.ClearAllDialogs = [] { ShutdownSeams::Get().ClearAllDialogs(); };
    links.RemoveAllScenes = [] { ShutdownSeams::Get().RemoveAllScenes(); };
    links.KillAllControllers = [] { ShutdownSeams::Get().KillAllPlaybackControllers(); };
    links.PurgeUnreferencedControllers = [] { ShutdownSeams::Get().PurgeUnreferencedControllers(); };

    // Agents: the records of a restored game wait in the save game until their agents exist, and
    // the set-up pass hands them over. Which agents a save describes is the scenes' to say.
    AgentSeams::Get().ApplyAgentInfo = &SaveGame::ApplyAgentInfo;
    links.FindAgent = [](const String& name) -> void* { return Agent::FindAgent(name.c_str()).Get(); };
    links.FindAttachNode = [](void* agent, Symbol nodeName) -> void* {
        Agent& a = *static_cast<Agent*>(agent);
        return nodeName == Symbol() ? a.mpNode.Get() : a.FindNode(nodeName).Get();
    };
    links.SetAgentLocalTransform = [](void* agent, const Vector3& position, const Quaternion& orientation) {
        if (Node* node = static_cast<Agent*>(agent)->mpNode.Get()) {
            node->SetLocalPosition(position);
            node->SetLocalRotation(orientation);
        }
    };
    links.AttachAgentTo = [](void* agent, void* parent) {
        if (Node* node = static_cast<Agent*>(agent)->mpNode.Get()) {
            node->DetachFromParent(false);
            node->AttachTo(static_cast<Node*>(parent), false);
        }
    };

    // The save picture is a texture: captured from the screen, stored with the save.
    links.GetImageType = [] { return GetMetaClassDescription<ZarnTexture>(); };
    links.ImageHasData = [](void* texture) { return static_cast<ZarnTexture*>(texture)->GetD3DTexture() != nullptr; };
    links.ClearImage = [](void* texture) { static_cast<ZarnTexture*>(texture)->Release(); };
    links.CaptureScreen = [](void* texture) { static_cast<ZarnTexture*>(texture)->CaptureScreenThumbnail(); };
}

}  // namespace SaveGameConnection
