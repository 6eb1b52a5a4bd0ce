#include "sound/WaitingPlays.h"

#include "sound/Sound.h"
#include "sound/SoundData.h"
#include "sound/SoundSystem.h"
#include "sound/TakenChannelLine.h"

#include "animation/PlaybackController.h"

#include "audio/AudioSystem.h"

#include <algorithm>
#include <vector>

namespace WaitingPlays {

namespace {

struct Waiting {
    Sound* mpSound;  // null once the sound went
    const char* mpFunction;
};

std::vector<Waiting> gWaiting;

String NameOf(const Sound& sound)
{
    const auto* data = static_cast<const SoundData*>(sound.mhData.GetHandleObjectPointer());
    return data != nullptr ? data->SaidName() : String();
}

// A refused play ends as a kill does, and no longer counts as playing for a script that asks.
void End(PlaybackController& controller)
{
    controller.Stop();
    controller.Kill();
}

} // namespace

bool Admit(Sound& sound, const char* function)
{
    if (int(gWaiting.size()) >= kMostWaiting)
        return false;
    gWaiting.push_back({&sound, function});
    sound.mbWaiting = true;
    return true;
}

void Forget(Sound& sound)
{
    for (Waiting& waiting : gWaiting) {
        if (waiting.mpSound == &sound)
            waiting.mpSound = nullptr;
    }
    sound.mbWaiting = false;
}

void Decide()
{
    if (gWaiting.empty())
        return;
    for (Waiting& waiting : gWaiting) {
        if (waiting.mpSound != nullptr)
            waiting.mpSound->mbWaiting = false;
    }
    // What matters most chooses first, so that a later choice never takes an earlier one's channel.
    const auto importance = [](const Waiting& waiting) {
        const PlaybackController* c = waiting.mpSound != nullptr ? waiting.mpSound->mpController.Get() : nullptr;
        return c != nullptr ? std::pair(c->mPriority, Sound::RankOf(*c)) : std::pair(INT32_MIN, 0);
    };
    std::stable_sort(gWaiting.begin(), gWaiting.end(),
                     [&](const Waiting& a, const Waiting& b) { return importance(a) > importance(b); });
    audio::AudioSystem* system = GetAudioSystem();
    // By index, and the sound looked at again each time: a kill's callbacks may delete a sound.
    for (size_t i = 0; i < gWaiting.size(); ++i) {
        Sound* sound = gWaiting[i].mpSound;
        if (sound == nullptr)
            continue;
        Ptr<PlaybackController> controller = sound->mpController;
        // A clock stopped meanwhile holds no channel; played again, it asks as every sound does.
        if (!controller || !controller->IsWanted() || system == nullptr)
            continue;
        if (system->HasFreeChannel() || system->MakeRoom(controller->mPriority, Sound::RankOf(*controller))) {
            // Its one pass of the frame, which the pass over every sound left to this decision:
            // the channel starts, and its level, priority and place are set as every sound's are.
            sound->Update();
            if (sound->mbStreamRefusalReported)
                End(*controller);
            continue;
        }
        TakenChannelLine::Note((String(gWaiting[i].mpFunction) + ": cannot play \"").c_str(), NameOf(*sound), "\"");
        End(*controller);
    }
    gWaiting.clear();
}

void Reset()
{
    for (Waiting& waiting : gWaiting) {
        if (waiting.mpSound != nullptr)
            waiting.mpSound->mbWaiting = false;
    }
    gWaiting.clear();
}

int Count() { return int(gWaiting.size()); }

} // namespace WaitingPlays
