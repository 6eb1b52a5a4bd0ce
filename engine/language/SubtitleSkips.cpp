// Skips: which line a skip ends, the skips counted past it, the skips owed to a line that begins
// in the frame they were asked in, and what a chore's update asks of its lines.
#include "language/Subtitle.h"

#include "animation/PlaybackController.h"
#include "foundation/GameClock.h"

namespace {

int sOwedLineSkips = 0;
int32_t sOwedLineSkipsFrame = 0;
int32_t sLineEndedFrame = -1;

bool LineIsUnder(const PlaybackController* controller, const PlaybackController& chore)
{
    for (; controller != nullptr; controller = controller->mpParent.Get())
        if (controller == &chore)
            return true;
    return false;
}

// A line of the chore that shows now, or begins to in this update; one jumped to its end does not.
bool LineIsShowing(const Subtitle& line, const PlaybackController& chore)
{
    const PlaybackController* controller = line.mpController.Get();
    return controller != nullptr && controller->mEffectiveContribution > 0.0f && !line.mbAdvancedToEnd &&
           !line.mbEnded && LineIsUnder(controller, chore);
}

bool LineIsBegun(const Subtitle& line) { return !(line.mLastContribution > 0.0f); }

} // namespace

void Subtitle::AskSkip()
{
    if (mbAdvanceToEnd)
        ++mSkipsAfter;
    else
        SetAdvanceToEnd();
}

void Subtitle::AdvanceActive()
{
    Subtitle* chosen = nullptr;
    float least = 0.0f;
    for (Subtitle* s = GetList().GetHead(); s != nullptr; s = List::Next(s)) {
        const PlaybackController* controller = s->mpController.Get();
        if (controller == nullptr || !(controller->mEffectiveContribution > 0.0f))
            continue;
        // A line jumped to its end is over, as is one whose text went by itself. One whose skip
        // is still to come ends first: a skip that finds it again is for the line after it.
        if (s->mbAdvancedToEnd || s->mbEnded)
            continue;
        const float remaining = s->mbAdvanceToEnd ? 0.0f : controller->mLength - controller->mSyncTime;
        if (chosen == nullptr || remaining < least) {
            chosen = s;
            least = remaining;
        }
    }
    if (chosen == nullptr)
        OweSkips(1);
    else
        chosen->AskSkip();
}

Subtitle* Subtitle::FindLineToSkip(const PlaybackController& chore)
{
    Subtitle* begun = nullptr;
    for (Subtitle* s = GetList().GetHead(); s != nullptr; s = List::Next(s)) {
        if (!s->mbInChore || !LineIsShowing(*s, chore))
            continue;
        if (s->mbAdvanceToEnd)
            return s;
        if (begun == nullptr && LineIsBegun(*s))
            begun = s;
    }
    if (begun == nullptr)
        return nullptr;
    const int owed = TakeOwedSkips();
    if (owed <= 0)
        return nullptr;
    begun->SetAdvanceToEnd();
    begun->mSkipsAfter += owed - 1;
    return begun;
}

int Subtitle::PassSkips(const PlaybackController& chore, int skips)
{
    if (skips <= 0)
        return 0;
    Subtitle* chosen = nullptr;
    float least = 0.0f;
    for (Subtitle* s = GetList().GetHead(); s != nullptr; s = List::Next(s)) {
        if (!LineIsShowing(*s, chore))
            continue;
        const PlaybackController* controller = s->mpController.Get();
        const float remaining = s->mbAdvanceToEnd ? 0.0f : controller->mLength - controller->mSyncTime;
        if (chosen == nullptr || remaining < least) {
            chosen = s;
            least = remaining;
        }
    }
    if (chosen == nullptr)
        return skips;
    chosen->AskSkip();
    chosen->mSkipsAfter += skips - 1;
    return 0;
}

void Subtitle::StartVoicesOfBegunLines(const PlaybackController& chore)
{
    for (Subtitle* s = GetList().GetHead(); s != nullptr; s = List::Next(s)) {
        if (LineIsBegun(*s) && LineIsShowing(*s, chore))
            s->StartVoicesNow();
    }
}

void Subtitle::OweSkips(int skips)
{
    if (sOwedLineSkipsFrame != GameClock::FrameNumber())
        sOwedLineSkips = 0;
    sOwedLineSkipsFrame = GameClock::FrameNumber();
    sOwedLineSkips += skips;
}

int Subtitle::TakeOwedSkips()
{
    const int owed = sOwedLineSkipsFrame == GameClock::FrameNumber() ? sOwedLineSkips : 0;
    sOwedLineSkips = 0;
    return owed;
}

void Subtitle::NoteLineEnded() { sLineEndedFrame = GameClock::FrameNumber(); }

bool Subtitle::LineEndedThisFrame() { return sLineEndedFrame == GameClock::FrameNumber(); }

void Subtitle::ForgetLineEnded() { sLineEndedFrame = -1; }
