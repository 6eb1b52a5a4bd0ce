#include "sound/ScriptSoundPlay.h"

#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"
#include "sound/SoundSystem.h"
#include "sound/TakenChannelLine.h"
#include "sound/WaitingPlays.h"

#include "animation/PlaybackController.h"
#include "foundation/ConsoleLine.h"
#include "foundation/DCArray.h"
#include "animation/PlaybackControllerMeta.h"
#include "resources/HandleObjectInfo.h"
#include "script/ScriptCacheLinks.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

#include "audio/AudioSystem.h"

#include <algorithm>

extern "C" {
#include "lua.h"
}

namespace ScriptSoundPlay {

namespace {

// Above the shortest clock a controller runs (a tenth of a millisecond).
constexpr float kShortestSoundSeconds = 0.001f;

float NumberOr(lua_State* L, int index, float fallback)
{
    return lua_isnumber(L, index) ? float(lua_tonumber(L, index)) : fallback;
}

// The name argument as the script gave it, or empty for anything that is no name.
String ArgumentName(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TSTRING && lua_type(L, index) != LUA_TNUMBER)
        return String();
    lua_pushvalue(L, index);
    String name(lua_tostring(L, -1));
    lua_pop(L, 1);
    return name;
}

// Kinds of sound file that have no name of their own among the ones a play function tries: a name
// with one is looked for as given first.
bool KeepsItsExtension(const String& name)
{
    String extension = name.Extension();
    extension.ToLower();
    return extension == String("aif") || extension == String("aiff");
}

// Why a name found no sound data: an extension the function never looks for (an Ogg file, say),
// or no file under any of the names it tries.
void ReportMissing(const Request& request, const String& given)
{
    String extension = given.Extension();
    extension.ToLower();
    const String asked(request.mpExtension);
    bool looked = extension == asked || KeepsItsExtension(given);
    String tried = given;
    tried.SetExtension(request.mpExtension);
    if (KeepsItsExtension(given))
        tried = given + ", " + tried;
    DCArray<String> others;
    for (const char* candidate : SoundData::kFallbackExtensions) {
        looked = looked || extension == String(candidate);
        if (asked != String(candidate))
            others.AppendElement(String(candidate));
    }
    for (int i = 0; i < others.GetSize(); ++i)
        tried += (i + 1 == others.GetSize() ? String(" or .") : String(", .")) + others[i];
    ConsoleLine line(0, nullptr);
    line << request.mpFunction << ": cannot play \"" << given << "\": ";
    if (!extension.Empty() && !looked)
        line << "a ." << extension << " file is not played here, and there is ";
    line << "no file " << tried;
}

} // namespace

Ptr<HandleObjectInfo> ToEntry(lua_State* L, int index, MetaClassDescription* type, const char* extension)
{
    Ptr<HandleObjectInfo> entry;
    if (lua_type(L, index) == LUA_TSTRING || lua_type(L, index) == LUA_TNUMBER) {
        lua_pushvalue(L, index);
        String name(lua_tostring(L, -1));
        lua_pop(L, 1);
        if (extension != nullptr && !KeepsItsExtension(name))
            name.SetExtension(extension);
        HandleBase handle;
        handle.SetObjectByName(name, type);
        entry = handle.GetHandleObjectInfo();
    } else if (lua_istable(L, index)) {
        ScriptObject* record = ScriptManager::ToScriptObject(L, index, true);
        if (record != nullptr && record->mpObjectDescription == ScriptCacheLinks::GetEntryDescription())
            entry = static_cast<HandleObjectInfo*>(record->mpObject);
    }
    // The cache knows entries by name alone: one made for another type is not this one's.
    return entry && entry->GetClassDescription() == type ? entry : Ptr<HandleObjectInfo>();
}

PlaybackController* Play(lua_State* L, const Request& request)
{
    Handle<SoundData> data(ToEntry(L, 1, GetMetaClassDescription<SoundData>(), request.mpExtension).Get());
    const String given = ArgumentName(L, 1);
    const bool isResource = lua_istable(L, 1);
    const float contribution = NumberOr(L, 2, 1.0f);
    const float fade = request.mbFadeIn ? NumberOr(L, 3, 0.0f) : 0.0f;
    const bool voice = !request.mbFadeIn && lua_toboolean(L, 3) != 0;
    lua_settop(L, 0);

    SoundData* sound = data.GetObject();
    if (sound == nullptr) {
        if (!given.Empty())
            ReportMissing(request, given);
        else if (data.GetHandleObjectInfo() != nullptr)
            ConsoleLine(0, nullptr) << request.mpFunction << ": cannot play \"" << data.GetObjectName()
                                    << "\": no such file";
        else
            ConsoleLine(0, nullptr) << request.mpFunction << ": argument 1 names no sound ("
                                    << (isResource ? "a table that is no sound resource" : "no name") << ")";
        return nullptr;
    }
    // A name with an extension is the file the game means, whatever the data was found under;
    // one without is named by the file found for it.
    sound->mAskedName = given.Extension().Empty() ? String() : given;
    // Every channel taken: a voice line makes room at once by stopping the sound that matters
    // least (below a voice), as the mixer would hear the line before it anyway. Any other play
    // waits for the audio frame, when the script has said what it is (music, its priority).
    bool waits = false;
    if (audio::AudioSystem* system = GetAudioSystem(); system != nullptr && !system->HasFreeChannel()) {
        waits = !voice;
        if (voice ? !system->MakeRoom(0, Sound::kVoiceRank)
                  : WaitingPlays::Count() >= WaitingPlays::kMostWaiting) {
            // Asked before the data is opened: a play that cannot be heard costs no sound memory.
            TakenChannelLine::Note((String(request.mpFunction) + ": cannot play \"").c_str(), sound->SaidName(), "\"");
            return nullptr;
        }
    }
    const float length = sound->GetLength();
    if (sound->GetLibrarySound() == nullptr) {
        if (!sound->IsOpenFailureSaid())
            ConsoleLine(0, nullptr) << request.mpFunction << ": cannot play \"" << sound->SaidName()
                                    << "\": " << sound->GetOpenFailure();
        return nullptr;
    }
    Ptr<PlaybackController> controller = new PlaybackController();
    if (!controller)
        return nullptr;
    if (voice)
        controller->mFlags.Set(PlaybackController::eVoice);
    // A sound of a few samples plays them and ends: its clock is never too short to run.
    controller->SetLength(std::max(length, kShortestSoundSeconds));
    controller->SetName(Symbol(data.GetObjectName()));
    controller->SetContribution(contribution);
    Sound* played = Sound::PlayUnder(data, controller.Get(), request.mbAnonymous);
    if (played == nullptr)
        return nullptr;  // the controller, unreferenced, goes at the next update
    if (waits) {
        WaitingPlays::Admit(*played, request.mpFunction);
    } else {
        // The channel is asked for now, so that a play the audio layer refuses (a stream that
        // already plays twice, no channel left) gives the script nothing, with the line that says
        // why, rather than a controller that claims to play and is heard later or never.
        played->StartChannel();
        if (played->mbStreamRefusalReported || played->mbNoChannelReported) {
            controller->Kill();
            return nullptr;
        }
    }
    if (fade != 0.0f)
        controller->FadeIn(fade, PlaybackController::eFadeLinear);
    else
        controller->Play();
    return controller.Get();
}

void PushController(lua_State* L, PlaybackController* controller)
{
    ScriptManager::PushTypedValue(L, controller, GetMetaClassDescription<PlaybackController>());
}

} // namespace ScriptSoundPlay
