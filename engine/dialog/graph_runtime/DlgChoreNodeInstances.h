#pragma once
// The run-time instances of the two node kinds that play a chore: a chore node plays the chore it
// names, an exchange node its exchange's chore or, without one, a chore of its own making that
// lasts as long as its lines, each line shown as a subtitle in turn and its recording, if it has
// one, played in the voice group. Both start in their first update, wait while the chore plays
// and finish in the first update after it is done; stopping the instance stops the chore. A run
// that drops the instance without stopping it leaves the chore playing (a background chore may
// outlive its node).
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

    using DlgFlowNodeInstance::DlgFlowNodeInstance;
    ~DlgNodeInstanceExchange() override;
    void Accept(DlgContextVisitor& visitor) override;
    int Update() override;
    void OnStop() override;

    Ptr<PlaybackController> mpController;

private:
    struct Line {
        uint32_t mRecordID = 0;
        float mStart = 0.0f;  // in the generated chore
        float mLength = 0.0f;
        Handle<SoundData> mVoice;  // empty: shown only
    };
    // A chore as long as the lines together; empty without lines.
    Handle<Chore> BuildGeneratedChore();
    // Ends the line showing and shows the next, under a controller of its own.
    void ShowNextLine();

    DCArray<Line> mLines;
    int mNextLine = 0;
    Ptr<PlaybackController> mpLineController;
};
