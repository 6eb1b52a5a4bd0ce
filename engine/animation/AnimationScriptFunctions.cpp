// The animation script functions: scripts create empty animation files, read an animation's name
// and length, clear it, and play it on an agent. Each reads its arguments, clears the stack, works
// and pushes its result; an agent or animation that cannot be had gives nil, false or 0, never a
// script error.
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/CatmullRomCurve.h"
#include "animation/ControllerScriptArguments.h"
#include "animation/PlaybackController.h"

#include "foundation/ConsoleLine.h"
#include "meta/MetaOperation.h"
#include "meta/MetaStream.h"
#include "meta/FileSysBase.h"
#include "meta/FileSys_Directory.h"
#include "os/OsError.h"
#include "resources/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/SceneScriptArguments.h"
#include "script/ScriptArguments.h"
#include "script/ScriptHandles.h"
#include "script/ScriptManager.h"
#include "script/ScriptRegistration.h"

extern "C" {
#include "lua.h"
}

namespace {

ScriptFunctionGroup sAnimationGroup;

// The loaded animation a script value names, or null.
Animation* ToAnimation(lua_State* L, int index, HandleObjectInfo** entryOut = nullptr)
{
    const Handle<Animation> handle = ScriptManager::ToHandle<Animation>(L, index);
    HandleObjectInfo* entry = handle.GetHandleObjectInfo();
    if (entryOut != nullptr)
        *entryOut = entry;
    return entry != nullptr ? handle.GetObject() : nullptr;
}

// A name that would write outside the data folders: absolute, on a drive, on another host, or
// climbing out with "..". Separators are already backslashes.
bool LeavesDataFolders(const String& name)
{
    const char* text = name.c_str();
    const size_t length = name.Length();
    if (length > 0 && text[0] == '\\')
        return true;
    if (length > 1 && text[1] == ':')
        return true;
    size_t start = 0;
    for (size_t i = 0; i <= length; ++i) {
        if (i == length || text[i] == '\\') {
            if (i - start == 2 && text[start] == '.' && text[start + 1] == '.')
                return true;
            start = i + 1;
        }
    }
    return false;
}

bool CreateRefused(lua_State* L, const String& name, const char* why)
{
    ConsoleLine(0, "ScriptError") << "AnimationCreate: \"" << name << "\" " << why << "\n";
    return ScriptReturnBool(L, false);
}

String WithSeparator(String path)
{
    if (!path.Empty() && path.c_str()[path.Length() - 1] != '\\' && path.c_str()[path.Length() - 1] != '/')
        path.Append("\\");
    return path;
}

// AnimationCreate(file name) → true when a new empty animation (.anm) was written into the
// user-data folder ("Animations" by default); false when the file exists or cannot be written, or
// (with a console line) the name leaves the game's folders.
int LuaAnimationCreate(lua_State* L)
{
    if (ScriptRefusesCutName(L, 1, "AnimationCreate"))
        return ScriptReturnBool(L, false);
    String name = ScriptTextArg(L, 1);
    lua_settop(L, 0);
    name.ReplaceAll("/", "\\");
    if (LeavesDataFolders(name))
        return CreateRefused(L, name, "leaves the game's data folders; nothing created.");
    // Only the file part takes the extension: a dot in a folder name is not one.
    String file = name.FileName();
    file.SetExtension("anm");
    String folder = name.FilePath();
    if (file.Length() <= 4)
        return CreateRefused(L, name, "names no file; nothing created.");
    FileSysBase* fs = FileSysBase::Get();
    const String base = fs != nullptr ? fs->GetRunTimeDirectoryPath() : String();
    if (base.Empty())
        return CreateRefused(L, name, "has no user-data folder to go to; nothing created.");
    if (folder.Empty())
        folder = "Animations\\";
    const String folderPath = WithSeparator(base) + folder;
    os::SetLastOsError(os::OsError::Ok);
    FileSys_Directory* directory = fs->CreateDirectoryPath(folderPath);
    if (directory == nullptr) {
        const os::OsError error = os::GetLastOsError();
        const String why = String("has a folder that cannot be made (") +
                           os::OsErrorText(error == os::OsError::Ok ? os::OsError::Failed : error) +
                           "); nothing created.";
        return CreateRefused(L, name, why.c_str());
    }
    if (directory->HasFile(file))
        return ScriptReturnBool(L, false);

    Animation animation;
    animation.mName = Symbol(file);
    const String target = WithSeparator(directory->GetPath()) + file;
    fs->CheckFileOpens(folderPath);
    MetaStream stream;
    bool written = stream.Open(target, MetaStream::eMode_Write);
    if (written) {
        MetaClassDescription* type = GetMetaClassDescription<Animation>();
        MetaOperation serialize = type->GetOperationSpecialization(eMetaOp_Serialize);
        written = serialize != nullptr && serialize(&animation, type, nullptr, &stream) != eMetaOp_Fail;
        written = stream.Close() && written;
    }
    if (!written) {
        ConsoleLine(0, "ScriptError") << "AnimationCreate: \"" << fs->GetHostForm(target)
                                      << "\" could not be written.\n";
        return ScriptReturnBool(L, false);
    }
    ConsoleLine(0, nullptr) << "Created: \"" << fs->GetHostForm(target) << "\".\n";
    return ScriptReturnBool(L, true);
}

// AnimationGetName(animation) → its name as a symbol; nil when it does not load.
int LuaAnimationGetName(lua_State* L)
{
    Animation* animation = ToAnimation(L, 1);
    lua_settop(L, 0);
    if (animation == nullptr)
        return ScriptReturnNil(L);
    ScriptManager::PushSymbol(L, animation->mName);
    return 1;
}

// AnimationGetLength(animation) → its length in seconds; 0 when it does not load.
int LuaAnimationGetLength(lua_State* L)
{
    Animation* animation = ToAnimation(L, 1);
    return ScriptReturnNumber(L, animation != nullptr ? animation->mLength : 0.0f);
}

// AnimationClear(animation) → true when its contents were cleared; false when it does not load, or
// (with a console line) while it plays.
int LuaAnimationClear(lua_State* L)
{
    HandleObjectInfo* entry = nullptr;
    Animation* animation = ToAnimation(L, 1, &entry);
    lua_settop(L, 0);
    if (animation == nullptr)
        return ScriptReturnBool(L, false);
    // Controllers that play it lock its entry, and their mixers point into its values.
    if (entry->GetLockCount() > 0) {
        ConsoleLine(0, "ScriptError") << "AnimationClear: \"" << entry->GetName()
                                      << "\" is playing and cannot be cleared.\n";
        return ScriptReturnBool(L, false);
    }
    animation->Clear();
    return ScriptReturnBool(L, true);
}

enum class PlayKind { Plain, Wait, Looping };

int Play(lua_State* L, PlayKind kind)
{
    const int count = lua_gettop(L);
    Ptr<Agent> agent = LuaGetAgent(L, 1);
    Animation* animation = ToAnimation(L, 2);
    const int32_t priority = count == 3 ? CatmullRomDetail::TruncateToInt(lua_tonumber(L, 3)) : 0;
    lua_settop(L, 0);
    AnimationManager* manager = agent && animation != nullptr ? AnimationManager::GetForAgent(agent.Get(), true) : nullptr;
    if (manager == nullptr)
        return ScriptReturnNil(L);

    Ptr<PlaybackController> controller(new PlaybackController());
    if (!controller)
        return ScriptReturnNil(L);
    controller->SetLength(animation->mLength);
    if (kind != PlayKind::Looping)
        controller->SetPriority(priority);
    manager->ApplyAnimation(controller, Ptr<Animation>(animation), -1);
    controller->SetName(animation->mName);
    controller->Play();
    if (kind == PlayKind::Looping)
        controller->mFlags.Set(PlaybackController::eLooping);
    if (kind == PlayKind::Wait)
        return ScriptManager::YieldUntilControllerEnds(L, controller.Get(), "PlayAnimationAndWait");
    return LuaPushController(L, controller.Get());
}

// PlayAnimation(agent, animation [, priority]) → the controller of the animation playing on the
// agent; nil when the agent or animation is missing.
int LuaPlayAnimation(lua_State* L)
{
    return Play(L, PlayKind::Plain);
}

// PlayAnimationAndWait(agent, animation [, priority]) → nothing; plays the animation on the agent
// and sleeps the thread until it ends. nil when the agent or animation is missing.
int LuaPlayAnimationAndWait(lua_State* L)
{
    return Play(L, PlayKind::Wait);
}

// PlayAnimationLooping(agent, animation) → the controller of the animation looping on the agent;
// nil when the agent or animation is missing.
int LuaPlayAnimationLooping(lua_State* L)
{
    return Play(L, PlayKind::Looping);
}

ScriptRegistration sCreate(sAnimationGroup, LuaAnimationCreate, "AnimationCreate");
ScriptRegistration sGetName(sAnimationGroup, LuaAnimationGetName, "AnimationGetName");
ScriptRegistration sGetLength(sAnimationGroup, LuaAnimationGetLength, "AnimationGetLength");
ScriptRegistration sClear(sAnimationGroup, LuaAnimationClear, "AnimationClear");
ScriptRegistration sPlayAndWait(sAnimationGroup, LuaPlayAnimationAndWait, "PlayAnimationAndWait");
ScriptRegistration sPlay(sAnimationGroup, LuaPlayAnimation, "PlayAnimation");
ScriptRegistration sPlayLooping(sAnimationGroup, LuaPlayAnimationLooping, "PlayAnimationLooping");

} // namespace
