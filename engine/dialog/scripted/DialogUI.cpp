/*
 * Passes the progress of dialog runs to script callbacks and owns the timed texts that show
 * exchanges line by line. A text enters the list through AddTimedText, shows its first line early
 * if BeginTimedTexts is called for its run, and leaves when PeriodicCall finds it finished or
 * Reset deletes it. Showing a line can run scripts that change this same list, so the code that
 * walks it has to allow for entries vanishing.
 */
#include "dialog/scripted/DialogUI.h"

#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/PlaybackController.h"
#include "dialog/scripted/DialogExchange.h"
#include "dialog/scripted/DialogManager.h"
#include "dialog/scripted/TimedText.h"
#include "foundation/FunctionBase.h"
#include "language/ActorAgentMapper.h"
#include "language/scripted/LanguageResource.h"
#include "meta/MetaIntrinsicTypes.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "script/ScriptManager.h"

#include <algorithm>

DialogUI::DialogUI() = default;

DialogUI::~DialogUI()
{
    if (mDlgTestCallback != 0)
        ScriptManager::ReleaseRef(mDlgTestCallback);
    // The timed texts are left to the process's end, as periodic objects are.
    mTimedTexts.Clear();
    for (CallbackList* list : {&mNewChoiceCallbacks, &mDlgBeginCallbacks, &mDlgEndCallbacks, &mBranchBeginCallbacks,
                               &mBranchEndCallbacks, &mItemBeginCallbacks, &mItemEndCallbacks,
                               &mExchangeBeginCallbacks, &mExchangeEndCallbacks})
        FunctionBase::ClearList(*list);
}

DialogUI& DialogUI::Get()
{
    static DialogUI sUI;
    return sUI;
}

void DialogUI::CallList(const CallbackList& list, int32_t id)
{
    // The callbacks take their argument by address together with its type description, so the id
    // needs a variable that lives through the call.
    int32_t argument = id;
    FunctionBase::CallList(list, &argument, GetMetaClassDescription<int32_t>());
}

void DialogUI::SetDlgTestCallback(const String& name)
{
    // Zero means no reference is held, so only a nonzero one is released.
    if (mDlgTestCallback != 0)
        ScriptManager::ReleaseRef(mDlgTestCallback);
    mDlgTestCallback = ScriptManager::GetFunctionRef(name);
}

void DialogUI::AddTimedText(int32_t id, Ptr<DialogExchange> exchange)
{
    auto* text = new TimedText(id, exchange);
    // The list owns its texts, so one it could not take has to be freed here or nothing would free
    // it.
    if (!mTimedTexts.Add(text))
        delete text;
}

void AddTimedTextForExchange(int32_t id, Ptr<DialogExchange> exchange)
{
    DialogUI::Get().AddTimedText(id, exchange);
}

void DialogUI::StopTimedTexts(int32_t id)
{
    // Stopping drops the text's remaining lines but leaves it in the list; it goes once it has
    // marked itself finished and PeriodicCall meets it.
    for (int32_t i = 0; i < mTimedTexts.GetSize(); ++i) {
        if (mTimedTexts[i]->GetInstanceID() == id)
            mTimedTexts[i]->Stop();
    }
}

void DialogUI::BeginTimedTexts(int32_t id)
{
    // A text that ends as it begins (no line to show) moves its run on again from here: a run
    // that goes round items of such texts goes a few in a frame, never without end.
    static int sDepth = 0;
    constexpr int kMostInAFrame = 8;
    // Eight nested calls may be active; a ninth returns at once and its texts wait for their own
    // periodic call.
    if (id < 0 || sDepth >= kMostInAFrame)
        return;
    struct Depth {
        Depth() { ++sDepth; }
        ~Depth() { --sDepth; }
    } depth;
    // A text's first line runs scripts (the subtitle's callbacks), which may add or remove texts.
    DArray<TimedText*> waiting;
    for (TimedText* text : mTimedTexts) {
        if (text->GetInstanceID() == id && !text->IsFinished() && !text->HasBegun())
            waiting.Add(text);
    }
    for (TimedText* text : waiting) {
        // The search compares addresses only, so a text deleted by an earlier one's scripts is
        // skipped without being touched.
        if (std::find(mTimedTexts.begin(), mTimedTexts.end(), text) != mTimedTexts.end())
            text->PeriodicCall();
    }
}

TimedText* DialogUI::FindTimedText(int32_t id) const
{
    for (TimedText* text : mTimedTexts) {
        if (text->GetInstanceID() == id)
            return text;
    }
    return nullptr;
}

void DialogUI::Reset()
{
    // Taken off the list first: a destructor's callbacks may look the list up.
    DArray<TimedText*> doomed = mTimedTexts;
    // With the list already empty, a BeginTimedTexts loop still under way no longer finds these
    // texts and leaves them alone.
    mTimedTexts.Clear();
    for (TimedText* text : doomed)
        delete text;
}

void DialogUI::PeriodicCall()
{
    // Compacts in place: kept never passes i, so no unread entry is overwritten. With A, B, C and
    // B finished, A stays at 0, B is deleted, C moves to 1 and the size becomes 2.
    int32_t kept = 0;
    for (int32_t i = 0; i < mTimedTexts.GetSize(); ++i) {
        TimedText* text = mTimedTexts[i];
        if (text->IsFinished())
            delete text;
        else
            mTimedTexts[kept++] = text;
    }
    mTimedTexts.mSize = kept;
}

bool DialogUI::PlayLineAnimation(Ptr<LanguageResource> line, Ptr<PlaybackController> controller)
{
    if (line == nullptr || controller == nullptr)
        return false;
    // The speaker's prefix is mapped to an agent name first, and the dialog manager may then remap
    // that name. Every check comes before ApplyAnimation, so a false return leaves the controller
    // untouched.
    const String agentName = DialogManager::Get().RemapAgentName(ActorAgentMapper::GameActorToAgent(line->GetPrefix()));
    Ptr<Agent> agent = Agent::FindAgent(agentName.c_str());
    if (!agent)
        return false;
    AnimationManager* manager = AnimationManager::GetForAgent(agent.Get(), false);
    const String animationName = line->GetLipsyncAnimation();
    if (manager == nullptr || animationName.Empty())
        return false;
    Handle<Animation> animation(animationName);
    Animation* loaded = animation.GetObject();
    if (loaded == nullptr)
        return false;
    manager->ApplyAnimation(controller, Ptr<Animation>(loaded), -1);
    return true;
}

bool DialogUI::SetupChoiceText()
{
    return AgentModules::WriteModuleFile("module_dialog_choice.prop", [](PropertySet&) {});
}
