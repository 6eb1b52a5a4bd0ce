#pragma once
// The run-time instances of the two node kinds that play a chore: a chore node plays the chore it
// names, an exchange node its exchange's chore or, without one, a chore of its own making that
// lasts as long as its lines, each line shown as a subtitle in turn and its recording, if it has
// one, played in the voice group. Both start in their first update; a chore node, and an exchange
// with a chore of its own, wait while the chore plays and finish in the first update after it is
// done. An exchange that says its lines itself goes on to the next line when the one before is
// over (its voice heard to its end, its reading time gone by for a line without a voice, or a
// skip) and finishes with its last line; its chore's clock shows the time the lines took.
// Stopping the instance stops the chore. A run that drops the instance without stopping it leaves
// the chore playing (a background chore may outlive its node).
//
// Main thread only.

#include "animation/PlaybackController.h"
#include "dialog/graph_runtime/DlgFlowNodeInstances.h"
#include "foundation/DCArray.h"
#include "foundation/Ptr.h"
#include "foundation/Symbol.h"
#include "resources/HandleBase.h"

#include <cstdint>

class Chore;
class SoundData;

class DlgNodeInstanceChore : public DlgFlowNodeInstance {
public:
    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    ~DlgNodeInstanceChore() override;
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override;
    void OnStop() override;

    Ptr<PlaybackController> mpController;
};

class DlgNodeInstanceExchange : public DlgFlowNodeInstance {
public:
    static constexpr int32_t kChorePriority = 9900;
    // The name under which a generated chore's controller holds it.
    static const Symbol& GeneratedChoreName();
    // Ends the line each exchange of the run (of every run with -1) is saying; the next line
    // starts in the exchange's next update, and a second skip before then ends that one too. A
    // run started but not yet updated keeps the skip for the line it says first in its first
    // update, as does an exchange that starts in the frame of a skip that found no line. The
    // number of lines ended (skips kept for such a run not counted).
    static int SkipLines(int32_t runID);
    // The graphs' pass is over: skips kept for runs that said nothing in it are dropped, and so
    // are skips owed to a line that begins in this frame.
    static void DropKeptSkips();

    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    ~DlgNodeInstanceExchange() override;
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override;
    void OnStop() override;
    // The line being said goes at the next update, its voice stopped now; each further skip
    // takes the line after it, as does one asked once the line went by itself. An exchange whose
    // own chore says the lines asks the skip of the chore's line. False when no line is being
    // said.
    bool SkipLine();

    Ptr<PlaybackController> mpController;

private:
    struct Line {
        uint32_t mRecordID = 0;
        float mLength = 0.0f;  // as it was judged when the exchange began
    };
    // A chore as long as the lines are judged together; empty without lines.
    Handle<Chore> BuildGeneratedChore();
    // Ends the line showing and shows the next one that has a record, under a controller of its
    // own; its record, voice and length are taken now, in the language open now.
    void ShowNextLine();
    // The line showing is over: skipped, its clock done, or its voice heard to its end. A line
    // whose voice still plays (held while the window is away, or behind its clock) holds its
    // clock at its end; one whose voice is heard by no one (the output lost) is read meanwhile,
    // and keeps to its voice again if the output comes back before it was read.
    bool LineOver();
    // The new line's text and voice begin in the update that ended the line before.
    void BeginLineNow();
    // The line showing went by itself (its text has gone): a skip is for the next.
    bool LineEndedByItself() const;
    // A skip is due for the line showing.
    bool LineSkipped() const;
    // The line's voice starts once its text has shown, unless a skip came meanwhile.
    void StartVoiceOnceShown();
    // The voice cannot play: the line shows its text for its reading time instead, with a line.
    void ShowTextOnly(const char* why);
    // The console line that the line's voice is not heard, and why.
    void SayUnheard(const char* why);
    // The generated chore's clock: the time the lines said so far took.
    void DriveGeneratedChore();
    void Unlist();

    DCArray<Line> mLines;
    int mNextLine = 0;
    Ptr<PlaybackController> mpLineController;
    // The line showing: its subtitle, voice, reading time and the chore's time when it began.
    int32_t mLineSubtitleID = 0;
    Handle<SoundData> mhLineVoice;
    uint32_t mLineRecordID = 0;
    float mLineReadingTime = 0.0f;
    float mLineBegan = 0.0f;
    int mLineUpdates = 0;
    int mSkipsRequested = 0;
    // Skips asked once the line showing had gone by itself: for the lines after it.
    int mSkipsPast = 0;
    // The line showing ended by a skip or unheard: its voice stops, nothing of it played out.
    bool mbCutLine = false;
    // Its voice plays to an output that plays nothing: it is read meanwhile.
    bool mbLineUnheard = false;
    // The console has been told that its voice goes unheard.
    bool mbUnheardSaid = false;
    // Its voice waits for its text to show (whose callbacks may skip it).
    bool mbVoiceWaits = false;
    bool mbLineBegun = false;
    bool mbListed = false;
    // The exchange says its lines itself, in a chore it made of them.
    bool mbSaysLines = false;
};
