#pragma once
// How the scripted dialogs talk to the game's user interface, which the game writes in script:
// nine lists of callbacks taking a run's instance id (choices ready, dialog, branch, item and
// exchange begun or ended), each called head to tail. It also owns the timed texts that show
// exchanges without a chore and deletes those that finished, once a frame.
//
// One object, made on first use; its periodic call runs from then on. Main thread only.

#include "foundation/DArray.h"
#include "foundation/LinkedList.h"
#include "foundation/Periodic.h"
#include "foundation/Ptr.h"

#include <cstdint>

class DialogExchange;
class FunctionBase;
class LanguageResource;
class PlaybackController;
class String;
class TimedText;

class DialogUI : public Periodic {
public:
    using CallbackList = LinkedList<FunctionBase, 0>;

    DialogUI();
    ~DialogUI() override;
    DialogUI(const DialogUI&) = delete;
    DialogUI& operator=(const DialogUI&) = delete;

    static DialogUI& Get();

    // Start-up, once the element defaults are read: nothing to prepare.
    static void Initialize() {}

    void CallNewChoiceCallbacks(int32_t id) { CallList(mNewChoiceCallbacks, id); }
    void CallDlgBeginCallbacks(int32_t id) { CallList(mDlgBeginCallbacks, id); }
    void CallDlgEndCallbacks(int32_t id) { CallList(mDlgEndCallbacks, id); }
    void CallBranchBeginCallbacks(int32_t id) { CallList(mBranchBeginCallbacks, id); }
    void CallBranchEndCallbacks(int32_t id) { CallList(mBranchEndCallbacks, id); }
    void CallItemBeginCallbacks(int32_t id) { CallList(mItemBeginCallbacks, id); }
    void CallItemEndCallbacks(int32_t id) { CallList(mItemEndCallbacks, id); }
    void CallExchangeBeginCallbacks(int32_t id) { CallList(mExchangeBeginCallbacks, id); }
    void CallExchangeEndCallbacks(int32_t id) { CallList(mExchangeEndCallbacks, id); }

    // Releases the previous reference and takes one on the named script function (none when it
    // does not exist). Nothing calls the test callback.
    void SetDlgTestCallback(const String& name);
    // The script state is going: its references name nothing any more.
    void ClearDlgTestCallback() { mDlgTestCallback = 0; }
    int GetDlgTestCallback() const { return mDlgTestCallback; }

    void AddTimedText(int32_t id, Ptr<DialogExchange> exchange);
    void StopTimedTexts(int32_t id);
    // The run's timed texts that have not shown a line yet show their first now (the run moved
    // on to them during the frame's periodic pass, which would first reach them in the next).
    void BeginTimedTexts(int32_t id);
    // The oldest timed text of the run, or null.
    TimedText* FindTimedText(int32_t id) const;
    int GetNumTimedTexts() const { return mTimedTexts.GetSize(); }
    // Deletes every timed text, whatever its state.
    void Reset();

    // Deletes the timed texts that finished, keeping the others in order.
    void PeriodicCall() override;

    // Plays the line's animation on the agent who speaks it, under the controller; false when the
    // speaker has no agent, the agent no animation manager or the line no loadable animation.
    static bool PlayLineAnimation(Ptr<LanguageResource> line, Ptr<PlaybackController> controller);
    // "module_dialog_choice.prop", written as the other module defaults are; it holds no keys.
    static bool SetupChoiceText();

    CallbackList mNewChoiceCallbacks;
    CallbackList mDlgBeginCallbacks;
    CallbackList mDlgEndCallbacks;
    CallbackList mBranchBeginCallbacks;
    CallbackList mBranchEndCallbacks;
    CallbackList mItemBeginCallbacks;
    CallbackList mItemEndCallbacks;
    CallbackList mExchangeBeginCallbacks;
    CallbackList mExchangeEndCallbacks;
    int mDlgTestCallback = 0;
    // Oldest first; owned.
    DArray<TimedText*> mTimedTexts;

private:
    static void CallList(const CallbackList& list, int32_t id);
};

// The item instance's way to show an exchange that has no chore.
void AddTimedTextForExchange(int32_t id, Ptr<DialogExchange> exchange);
