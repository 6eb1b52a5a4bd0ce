#pragma once
// Shows the lines of an exchange that has no chore, one after another as subtitles under one
// controller: each for as long as its voice recording, or for a time taken from its length; the
// voice plays and the speaker's line animation is applied. When every line was shown it tells
// the run and finishes; DialogUI deletes it at its next update.
//
// With the global chore switch on ("TimedTextUseCreateChores") it plays an empty chore made for
// the exchange instead, and finishes when that chore's controller completes.
//
// Main thread only.

#include "foundation/DCArray.h"
#include "foundation/Periodic.h"
#include "foundation/Ptr.h"
#include "resources/HandleBase.h"

#include <cstdint>

class Chore;
class DialogExchange;
class LanguageResource;
class PlaybackController;
class SoundData;
class Subtitle;

class TimedText : public Periodic {
public:
    TimedText(int32_t instanceID, Ptr<DialogExchange> exchange);
    ~TimedText() override;
    TimedText(const TimedText&) = delete;
    TimedText& operator=(const TimedText&) = delete;

    // Shows the next line, or tells the run and finishes, once the previous line ended.
    void PeriodicCall() override;
    void OnControllerComplete(const PlaybackController& controller);
    // The run is going: the line shown runs to its end and the waiting lines are dropped.
    void Stop();

    Ptr<PlaybackController> GetChoreController() const { return mpChoreController; }
    int32_t GetInstanceID() const { return mInstanceID; }
    bool IsFinished() const { return mbFinished; }
    // It has gone to its first line (shown, skipped or none there).
    bool HasBegun() const { return mNextResource > 0 || !mbAdvance; }
    Subtitle* GetSubtitle() const { return mpSubtitle; }
    PlaybackController* GetController() const { return mpController.Get(); }

    // An empty chore in the cache under no name, for an exchange; empty without one.
    static Handle<Chore> CreateChore(Ptr<DialogExchange> exchange);

    // The mode switch of every timed text (and of the item instances' warning).
    static bool UsesCreateChores() { return sbUseCreateChores; }
    static void SetUseCreateChores(bool on) { sbUseCreateChores = on; }

private:
    // One go at the next line; true when the line it showed was skipped by its own create
    // callbacks, so that the next follows in the same update.
    bool Step();
    // The line just shown: its create callbacks, then its voice unless they skipped it; true
    // when they did.
    bool BeginLineNow();
    void TellRunFinished();
    void ShowLine(const HandleLock<LanguageResource>& record);
    // Once an update: a voice that goes unheard (no channel, outranked, an output that plays
    // nothing) leaves its line to its reading time, said once a line.
    void WatchVoice();
    void SayUnheard(const char* why);

    Ptr<PlaybackController> mpController;
    Subtitle* mpSubtitle = nullptr;  // owned
    // Locked, so that the database the lines live in stays while they wait: empty for a line
    // without a record.
    DCArray<HandleLock<LanguageResource>> mResources;
    int32_t mNumResources = 0;
    int32_t mNextResource = 0;
    bool mbAdvance = false;
    int32_t mInstanceID = -1;
    int32_t mFirstTextIndex = -1;
    int32_t mLastTextIndex = -1;
    bool mbFinished = false;
    // A line of the sequence was shown: a line shown later does not begin it again.
    bool mbSequenceBegun = false;
    bool mbSequenceEnded = false;
    Ptr<PlaybackController> mpChoreController;
    // The voice of the line shown, while it is meant to be heard.
    Handle<SoundData> mhLineVoice;
    int32_t mLineId = 0;
    float mReadingTime = 0.0f;
    int32_t mLineUpdates = 0;
    bool mbUnheardSaid = false;
    bool mbLineUnheard = false;

    static bool sbUseCreateChores;
};
