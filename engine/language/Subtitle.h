#pragma once
// The run-time companion of one playing line. A line performed in a chore (or shown by the older
// dialogs' timed text) gets one Subtitle, held in its controller's object list so that it lives as
// long as the controller. The subtitle draws nothing: once a frame it turns the rise and fall of
// its controller's effective contribution into four script events (created, destroyed, sequence
// begun, sequence ended), each called with the subtitle's id, and it can drive a display agent's
// text object with the line's controller or jump the line to its end.
//
// A run of lines sharing one chore name forms a sequence: its first line carries flag 1, its last
// flag 2. Overlapping sequences report one begin (the first to open) and one end (the last to
// close).
//
// Main thread only.

#include "foundation/LinkedList.h"
#include "foundation/Periodic.h"
#include "foundation/Ptr.h"
#include "foundation/Set.h"
#include "foundation/String.h"
#include "foundation/WeakPtr.h"
#include "meta/MetaType.h"
#include "resources/HandleBase.h"

#include <cstdint>

class Agent;
class FunctionBase;
class LanguageRes;
class LanguageResource;
class PlaybackController;

class Subtitle : public Periodic, public ListNode<Subtitle, 0> {
public:
    using List = LinkedList<Subtitle, 0>;
    using CallbackList = LinkedList<FunctionBase, 0>;

    // Bits of mFlags.
    enum : uint32_t { eBeginsSequence = 0x1, eEndsSequence = 0x2 };
    static constexpr int32_t kMaxID = 0x7fffffff;

    // A new id, linked at the tail of the live list; no controller, no record.
    Subtitle();
    // A copy is a subtitle of its own: a new id and links and the source's records, but no
    // controller, display agent, contribution or part in the source's sequence.
    Subtitle(const Subtitle& other);
    Subtitle& operator=(const Subtitle&) = delete;
    ~Subtitle() override;

    // Shows the line of one record kind under the controller; the other record is let go.
    void Display(Ptr<PlaybackController> controller, const HandleLock<LanguageResource>& record);
    void Display(Ptr<PlaybackController> controller, const HandleLock<LanguageRes>& record);
    // A second display first ends the first, with its events.
    void DisplayCommon(Ptr<PlaybackController> controller);
    void StopDisplay();
    // A skip: the line jumps to its end at the subtitle's next call (a chore's line at its
    // chore's next update), and its text goes then; its voice stops now, so that a skip asked
    // late in a frame (a key's callback, a controller's end) is not heard until then. Asked
    // again of a line already skipped, it changes nothing.
    void SetAdvanceToEnd();
    // A skip from a call that counts them: once the line has its skip, each further one is for
    // a line after it.
    void AskSkip();
    // The same at once, for the dialog that says the line and goes on to the next in this update.
    void AdvanceToEndNow();
    // Skips asked of this line once it was skipped: they belong to the lines that follow it.
    int32_t TakeSkipsAfter();
    // Stops every voice the line's controller plays, with nothing played out.
    static void CutVoices(PlaybackController& controller);
    // The line's voices are heard from now, not from the next audio frame: a line that begins
    // in the update that ended the one before is heard in it too.
    void StartVoicesNow();

    // ---- Skips of a chore's lines (SubtitleSkips.cpp) ----
    // A chore's update takes the skips of its lines, since only it can bring the next line in at
    // the time a skip jumps to; the subtitles keep the count.
    //
    // The chore's line whose skip is due: one showing, or begun in this update, that has a skip;
    // else one begun in this update when a skip is owed in this frame, which it then takes. Null
    // when none.
    static Subtitle* FindLineToSkip(const PlaybackController& chore);
    // Gives the skips to the chore's showing line that ends soonest, the first as its own skip and
    // the rest as skips after it; the number no line took.
    static int PassSkips(const PlaybackController& chore, int skips);
    // The voices of the chore's lines begun in this update are heard from now.
    static void StartVoicesOfBegunLines(const PlaybackController& chore);
    // Skips asked while no line was showing, for a line that begins in the same frame: a skip
    // pressed as a dialog or chore starts is for its first line. Dropped once the frame is over.
    static void OweSkips(int skips);
    static int TakeOwedSkips();
    // Whether a line that showed ended in this frame: the line that follows it begins in the same
    // update, text and voice, whoever says it.
    static bool LineEndedThisFrame();
    static void NoteLineEnded();
    // The frame's dialog pass is over: a line that begins later follows none.
    static void ForgetLineEnded();
    // From now until the display stops, the line reads in the language open now: a language
    // opened or closed meanwhile changes the next line, not this one.
    void KeepLanguage();
    // A null agent unbinds.
    void BindDisplayAgent(Agent* agent);
    void OnControllerComplete(const PlaybackController& controller);

    void PeriodicCall() override;

    bool IsHidden();
    bool HasDisplayText();
    // The raw text and prefix of the line's record; false (both empty) without a record.
    bool GetLineText(String& text, String& prefix);
    // The controller's effective contribution and length; 0 without a controller.
    float GetContribution() const;
    float GetLength() const;

    // The subtitle a chore's line makes: the record by name ("<id>.langres" or "<id>.lang"),
    // displayed under the controller and left in its object list, which owns it from then on.
    // Null without a controller.
    static Subtitle* CreateForLine(PlaybackController* controller, const String& recordName, uint32_t flags,
                                   const String& sequenceName);

    static int32_t NewID();
    static Subtitle* FindByID(int32_t id);
    static Subtitle* FindActiveByDlgInstance(int32_t dlgInstanceID);
    static void AdvanceActive();
    static void StopAll();
    static void ResetAll();

    static void CallCreateCallbacks(int32_t id);
    static void CallDestroyCallbacks(int32_t id);
    static void BeginSequence(int32_t id);
    static void EndSequence(int32_t id);

    static CallbackList& GetCreateCallbacks();
    static CallbackList& GetDestroyCallbacks();
    static CallbackList& GetBeginSequenceCallbacks();
    static CallbackList& GetEndSequenceCallbacks();
    // Empties the four lists, begin-sequence first, deleting the callbacks they own.
    static void ClearCallbacks();

    static const List& GetList();
    static const Set<String>& GetOpenSequences();
    // The id the next NewID tries first (tests and the id wrap).
    static void SetNextID(int32_t id);

    WeakPtr<Agent> mpDisplayAgent;
    Ptr<PlaybackController> mpController;
    HandleLock<LanguageResource> mhLanguageResource;
    HandleLock<LanguageRes> mhLanguageRes;
    int32_t mID = 0;
    int32_t mDlgInstanceID = -1;
    bool mbAdvanceToEnd = false;
    // The line was jumped to its end (a skip), not played there; it shows nothing until its
    // clock goes back before that end (a chore played again).
    bool mbAdvancedToEnd = false;
    float mAdvancedTo = 0.0f;
    int32_t mSkipsAfter = 0;
    // A line a chore performs: its skip is the chore's to make (FindLineToSkip).
    bool mbInChore = false;
    // Its text showed and went by itself (its clock or its voice ran out): a skip asked now is
    // for the line after it.
    bool mbEnded = false;
    // The localization the line reads in, once kept.
    bool mbLanguageKept = false;
    uint32_t mKeptLocalizeInfo = 0;
    String mSequenceName;
    uint32_t mFlags = 0;
    float mLastContribution = 0.0f;

private:
    // The other lines of the chore that end in this update make their calls, and so their ends,
    // before this line begins.
    void EndLinesGivingWay(const PlaybackController& top);
};

template <>
struct MetaType<Subtitle> {
    static const char* TypeInfoName() { return "class Subtitle"; }
    static void InitMetaDescription(MetaClassDescription& d);
};
