/*
 * Turns an agent's style properties into idles played by the palette class runtime, and runs a
 * separate looping base idle. Property callbacks lead to ProcessIdleVal, which resolves the idle's
 * name and then plays it as a file or looks it up as a mood in the style guide. Controllers of
 * chores that animate the style keys occupy one slot per key; outside persistent mode, the
 * callbacks for those keys exist only while a slot is taken. SetupAgentModule has to run first,
 * because the static entry points reach the module through the agent's node and do nothing without
 * it.
 */
#include "chore/Style.h"

#include "animation/AnimOrChore.h"
#include "animation/Animation.h"
#include "animation/AnimationManager.h"
#include "animation/AnimationValueInterfaceBase.h"
#include "animation/PlaybackController.h"
#include "chore/ActingPrefs.h"
#include "chore/Chore.h"
#include "chore/ChoreJoints.h"
#include "chore/PaletteClassStatus.h"
#include "chore/StyleGuide.h"
#include "foundation/ConsoleLine.h"
#include "foundation/Map.h"
#include "foundation/Method1.h"
#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"
#include "render/aftereffects/AfterEffect.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"

#include <new>
#include <string>
#include <string_view>

namespace {

const char* const kStyleIdlesOn = "Style Idles On";
const char* const kStyleIdle = "Style Idle";
const char* const kStyleGuide = "Style Guide";
const char* const kStyleBaseIdle = "Style Base Idle";
const char* const kUserIdles[] = {"User Idle 1", "User Idle 2", "User Idle 3", "User Idle 4", "User Idle 5"};
// Unlike the names above, this one is looked up in the acting preferences and not in the agent's
// properties.
const char* const kBaseIdleTime = "Style Base Idle Transition Time";

using BoolHook = Method1<Style, bool, Ptr<Style>>;
using StringHook = Method1<Style, String, Ptr<Style>>;

// Asked anew at each use and not stored in the module, so the adding and removing of key callbacks
// match only while the flag keeps one value.
bool Persistent() { return GetStyleIdlePersistentBehavior(); }

// The value types matter: the readers ask for a bool, strings and, for the base idle, an
// AnimOrChore.
void FillStyleDefaults(PropertySet& set)
{
    set.SetKeyValue(Symbol(kStyleIdlesOn), false);
    set.SetKeyValue(Symbol(kStyleIdle), String());
    set.SetKeyValue(Symbol(kStyleGuide), String());
    set.SetKeyValue(Symbol(kStyleBaseIdle), AnimOrChore());
    for (const char* key : kUserIdles)
        set.SetKeyValue(Symbol(key), String());
}

// The text after the last '.', empty without one.
std::string_view Extension(std::string_view name)
{
    // "walk.fast.anm" gives "anm" and "walk." gives an empty text. The result points into the
    // caller's characters and must not outlive them.
    const size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

// Folds only the letters A to Z; other bytes have to match exactly.
bool EqualsNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = char(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// "mood (group)": the mood without any parenthesised part, trimmed, and the text inside the
// first parentheses (untrimmed) when they open before they close.
void SplitMood(const std::string& name, std::string& mood, std::string& group)
{
    // Both positions refer to the original name, because the mood is cut up below while the group
    // is still to be taken from the name.
    const size_t open = name.find('(');
    const size_t close = name.find(')');
    mood = name;
    group.clear();
    if (open == std::string::npos || close == std::string::npos)
        return;
    // Each pass cuts one pair, from the first "(" to the next ")" after it. "happy (a) x (b)"
    // loses both pairs and keeps "happy  x", while the group is "a".
    for (;;) {
        const size_t from = mood.find('(');
        const size_t to = from == std::string::npos ? std::string::npos : mood.find(')', from);
        if (to == std::string::npos)
            break;
        mood.erase(from, to - from + 1);
    }
    const char* const kSpace = " \t\r\n";
    const size_t first = mood.find_first_not_of(kSpace);
    mood = first == std::string::npos ? std::string() : mood.substr(first, mood.find_last_not_of(kSpace) - first + 1);
    // In "a) b (c)" the first ")" comes before the first "(", so the group stays empty although
    // the mood is cut to "a) b".
    if (open < close)
        group = name.substr(open + 1, close - open - 1);
}

// The fallback is what comes back unless the preference overwrites it. One preference serves both
// directions: a value of 1.0 replaces the fade-in of 0.5 as well as the fade-out of 1.5.
float BaseIdleTime(float fallback)
{
    float time = fallback;
    ActingPrefs::GetFloat(kBaseIdleTime, time);
    return time;
}

void* NewStyle() { return new (std::nothrow) Style(); }
void DeleteStyle(void* object) { delete static_cast<Style*>(object); }
// Builds the module in memory the caller supplies; its counterpart below runs the destructor
// without freeing that memory.
void ConstructStyle(void* memory) { new (memory) Style(); }
void DestroyStyle(void* object) { static_cast<Style*>(object)->~Style(); }

void RegisterStyleTypes() { GetMetaClassDescription<Style>(); }

MetaTypeRegistration sStyleTypes(MetaTypeGroup::Further, &RegisterStyleTypes);

} // namespace

// ---- Set-up and teardown ----

void Style::SetupAgentModule(Agent& agent, const Handle<PropertySet>& moduleProps)
{
    PropertySet* props = agent.GetRuntimeProps();
    // The module lives on the agent's node, so an agent without one gets no module even if its
    // properties ask for it.
    if (props == nullptr || !agent.mpNode || !props->HasParent(moduleProps, true))
        return;
    auto* style = new (std::nothrow) Style();
    if (style == nullptr)
        return;
    style->mpAgent = &agent;
    // Watched in both modes, since this key also starts and stops the base idle. The other keys
    // are watched from here only in persistent mode; otherwise AddAnimatedValue adds the callbacks
    // for idle and guide when a chore binds.
    props->AddKeyCallback(Symbol(kStyleIdlesOn), new BoolHook(style, &Style::OnStyleIdlesOnChanged));
    if (Persistent()) {
        props->AddKeyCallback(Symbol(kStyleIdle), new StringHook(style, &Style::OnStyleIdleChanged));
        props->AddKeyCallback(Symbol(kStyleGuide), new StringHook(style, &Style::OnStyleGuideChanged));
        for (const char* key : kUserIdles)
            props->AddKeyCallback(Symbol(key), new StringHook(style, &Style::OnUserIdleChanged));
    }
    // Find asks for the same symbol, so the two have to change together.
    agent.mpNode->AddObject<Style>(style, Symbol());
}

Style* Style::Find(Agent& agent)
{
    return agent.mpNode ? agent.mpNode->GetObject<Style>(Symbol(), false) : nullptr;
}

Style::~Style()
{
    // The controllers are released while mpAgent is still set: RemoveAnimatedValue needs the
    // agent's properties and name to reset the keys and end the idle.
    if (mpStyleIdleController)
        RemoveAnimatedValue(mpStyleIdleController);
    if (mpStyleGuideController)
        RemoveAnimatedValue(mpStyleGuideController);
    // Takes away the callbacks that stay for the module's whole life, which would otherwise call
    // into a deleted object.
    if (PropertySet* props = GetProps())
        props->RemoveAllCallbacks(this);
    mpBaseIdleController = nullptr;
    mpStyleIdleController = nullptr;
    mpStyleGuideController = nullptr;
    mpAgent = nullptr;
}

PropertySet* Style::GetProps() const { return mpAgent ? mpAgent->GetRuntimeProps() : nullptr; }

const String& Style::GetAgentName() const { return mpAgent ? mpAgent->mName : String::EmptyString(); }

// ---- Key callbacks ----

void Style::OnStyleIdlesOnChanged(bool on)
{
    // Outside persistent mode this switch drives only the base idle; the style idle is then
    // started by the callback on its own key.
    if (on) {
        if (Persistent())
            RefreshStyleIdle();
        StartBaseIdle();
    } else {
        if (Persistent())
            StopStyleIdle();
        StopBaseIdle();
    }
}

void Style::OnStyleIdleChanged(String value) { ProcessIdleVal(value); }

void Style::OnStyleGuideChanged(String value)
{
    // ProcessIdleVal uses this stored name and does not read the guide key, so a guide takes
    // effect only once this callback has run. Outside persistent mode it waits for the next change
    // of the idle.
    mStyleGuide = value;
    if (Persistent())
        RefreshStyleIdle();
}

// The new value is ignored, because "Style Idle" may name a different user key. Resolving the idle
// again finds out which one counts.
void Style::OnUserIdleChanged(String) { RefreshStyleIdle(); }

void Style::RefreshStyleIdle()
{
    PropertySet* props = GetProps();
    if (props == nullptr)
        return;
    String idle;
    props->GetKeyValue(Symbol(kStyleIdle), idle);
    ProcessIdleVal(idle);
}

String Style::ResolveIdleName(const String& value) const
{
    String resolved;
    PropertySet* props = GetProps();
    // If the value is "User Idle 1" and that key holds "happy (calm)", the result is "happy
    // (calm)", which is not looked up again. A value that names no String key is returned as it
    // is.
    if (props != nullptr && !value.Empty() && props->GetKeyValue(Symbol(value), resolved))
        return resolved;
    return value;
}

// ---- Style idles ----

void Style::ProcessIdleVal(String value)
{
    PropertySet* props = GetProps();
    if (props == nullptr)
        return;
    bool on = false;
    props->GetKeyValue(Symbol(kStyleIdlesOn), on);
    // A guide must be named even when the idle turns out to be a chore or animation file, since
    // this test comes before the extension is looked at.
    if (!on || mStyleGuide.Empty())
        return;
    const String resolved = ResolveIdleName(value);
    const std::string_view extension = Extension(std::string_view(resolved.c_str(), resolved.Length()));
    if (EqualsNoCase(extension, "chore") || EqualsNoCase(extension, "anm")) {
        // Bound by the exact extension: "x.ANM" gives an empty idle, which fades the status out.
        AnimOrChore idle;
        idle.SetFromName(resolved);
        ActingPaletteClass::PlayIdle(GetAgentName(), idle, GetCurrentDialogID());
        return;
    }

    String guideName = mStyleGuide;
    guideName += ".style";
    HandleLock<StyleGuide> guide(guideName);
    StyleGuide* loaded = guide.GetObject();
    if (loaded == nullptr) {
        ConsoleLine(0, nullptr) << "Style::ProcessIdleVal" << " Error, unable to open style guide: " << guideName
                                << "\n";
        return;
    }
    std::string mood, groupName;
    SplitMood(std::string(resolved.c_str(), resolved.Length()), mood, groupName);
    ActingPaletteClass* paletteClass = loaded->FindPaletteClassByName(String(std::string_view(mood)));
    // -1 stands for no particular group. It also remains when the guide has no group of that name,
    // so the mood still plays after the warning.
    int32_t groupID = -1;
    if (paletteClass != nullptr && !groupName.empty()) {
        if (const ActingPaletteGroup* group = paletteClass->FindGroupByName(String(std::string_view(groupName))))
            groupID = group->miUniqueID;
        else
            ConsoleLine(0, nullptr) << "Warning, unable to find group: " << groupName << " during mood transition\n";
    }
    const Handle<StyleGuide> handle(guide);
    // A mood unknown to the guide is passed on as a null class, not dropped here.
    ActingPaletteClass::PlayPaletteClass(GetAgentName(), &handle, paletteClass, groupID, GetCurrentDialogID());
}

// Ends the idle by asking for no guide, no class and no group. The dialog ID is -1 here, whatever
// dialog is running.
void Style::StopStyleIdle()
{
    const Handle<StyleGuide> none;
    ActingPaletteClass::PlayPaletteClass(GetAgentName(), &none, nullptr, -1, -1);
}

// ---- Chores carrying style values ----

bool Style::AddAnimatedValue(Ptr<PlaybackController> controller, AnimationValueInterfaceBase* value)
{
    PropertySet* props = GetProps();
    if (value == nullptr || props == nullptr)
        return true;
    // Values other than the two style keys are accepted without being bound, so false means only
    // that the slot is taken.
    const bool idle = value->mName == Symbol(kStyleIdle);
    if (!idle && value->mName != Symbol(kStyleGuide))
        return true;
    Ptr<PlaybackController>& bound = idle ? mpStyleIdleController : mpStyleGuideController;
    // The first controller keeps the slot until it is removed; a second chore does not push it
    // out.
    if (bound) {
        ConsoleLine(2, nullptr) << "Style::AddAnimatedValue" << " Warning, > 1 chore with "
                                << (idle ? "style idle" : "style guide")
                                << " animation attempted to play on agent: " << GetAgentName() << "\n";
        return false;
    }
    bound = controller;
    const Symbol key(idle ? kStyleIdle : kStyleGuide);
    // The key is created before the callback is added below, so outside persistent mode the empty
    // starting value does not reach the handler.
    if (!props->ExistKey(key, true))
        props->SetKeyValue(key, String());
    if (idle)
        props->SetKeyValue(Symbol(kStyleIdlesOn), true);
    // In persistent mode SetupAgentModule has already added these callbacks, and adding them here
    // would double them.
    if (!Persistent()) {
        if (idle)
            props->AddKeyCallback(key, new StringHook(this, &Style::OnStyleIdleChanged));
        else
            props->AddKeyCallback(key, new StringHook(this, &Style::OnStyleGuideChanged));
    }
    return true;
}

// The controller is taken by value, so the destructor can pass a member that this method then
// clears.
void Style::RemoveAnimatedValue(Ptr<PlaybackController> controller)
{
    if (!controller)
        return;
    PropertySet* props = GetProps();
    const bool persistent = Persistent();
    if (controller == mpStyleIdleController) {
        if (props != nullptr) {
            // Removed before the key is emptied below, so the reset is not handled as a new idle.
            // The hook given has to match the added one in object and method.
            if (!persistent)
                props->RemoveKeyCallback(Symbol(kStyleIdle), StringHook(this, &Style::OnStyleIdleChanged));
            ActingPaletteClass::PaletteClassStatus* status = nullptr;
            ActingPaletteClass::GetCurrentStatus(GetAgentName(), status);
            // A status a dialog started is the dialog's to end.
            if (status == nullptr || status->mDialogID == -1) {
                // The idles are switched off in both modes, but only outside persistent mode is
                // the key emptied and the idle stopped directly.
                props->SetKeyValue(Symbol(kStyleIdlesOn), false);
                if (!persistent) {
                    props->SetKeyValue(Symbol(kStyleIdle), String());
                    if (status != nullptr)
                        StopStyleIdle();
                }
            }
        }
        mpStyleIdleController = nullptr;
    }
    // Not an "else": one controller can carry both kinds of value and then holds both slots.
    if (controller == mpStyleGuideController) {
        if (props != nullptr && !persistent) {
            props->RemoveKeyCallback(Symbol(kStyleGuide), StringHook(this, &Style::OnStyleGuideChanged));
            props->SetKeyValue(Symbol(kStyleGuide), String());
        }
        mpStyleGuideController = nullptr;
    }
}

// ---- The base idle ----

void Style::StartBaseIdle()
{
    PropertySet* props = GetProps();
    // A base idle that is already running is left alone, so repeated switching on does not stack
    // controllers.
    if (mpBaseIdleController || props == nullptr)
        return;
    AnimOrChore idle;
    if (!props->GetKeyValue(Symbol(kStyleBaseIdle), idle))
        return;
    const float fadeIn = BaseIdleTime(kBaseIdleFadeIn);
    // An animation is preferred; the chore is tried only when no animation can be had.
    if (Animation* animation = idle.mhAnim.GetObject()) {
        AnimationManager* manager = AnimationManager::GetForAgent(mpAgent.Get(), true);
        if (manager == nullptr)
            return;
        mpBaseIdleController = new PlaybackController();
        if (!mpBaseIdleController)
            return;
        mpBaseIdleController->SetLength(animation->mLength);
        mpBaseIdleController->SetPriority(kBaseIdlePriority);
        manager->ApplyAnimation(mpBaseIdleController, Ptr<Animation>(animation), -1);
        mpBaseIdleController->SetName(Symbol(idle.mhAnim.GetObjectName()));
    } else if (Chore* chore = idle.mhChore.GetObject()) {
        Map<String, String> remap;
        // Three spellings of the default agent name are mapped to this agent, so a chore written
        // for the default agent plays on this one.
        for (const char* name : {"default", "Default", "DEFAULT"})
            remap[String(name)] = GetAgentName();
        mpBaseIdleController = new PlaybackController();
        if (!mpBaseIdleController)
            return;
        if (!chore->CreateInstance(kBaseIdlePriority, &remap, mpBaseIdleController.Get())) {
            // Cleared so that the test at the top does not take the failed attempt for a running
            // base idle.
            mpBaseIdleController = nullptr;
            return;
        }
    } else {
        return;
    }
    mpBaseIdleController->Play();
    mpBaseIdleController->FadeIn(fadeIn, PlaybackController::eFadeLinear);
    mpBaseIdleController->mFlags.Set(PlaybackController::eLooping);
}

void Style::StopBaseIdle()
{
    if (!mpBaseIdleController)
        return;
    // The pointer is dropped as soon as the fade begins, so a new base idle can start while the
    // old one is still fading.
    mpBaseIdleController->FadeOut(BaseIdleTime(kBaseIdleFadeOut), PlaybackController::eFadeLinear);
    mpBaseIdleController = nullptr;
}

// ---- Module defaults and set-up ----

bool Style::WriteDefaultModuleProps() { return AgentModules::WriteModuleFile("module_style.prop", &FillStyleDefaults); }

bool Style::HasStyle(Agent& agent) { return Style::Find(agent) != nullptr; }

void Style::AddStyledValue(Agent& agent, PlaybackController* controller, AnimationValueInterfaceBase* value)
{
    // The refusal of a second chore is not passed on; it shows only as the console warning.
    if (Style* style = Style::Find(agent))
        style->AddAnimatedValue(controller, value);
}

void Style::RemoveStyledController(Agent& agent, PlaybackController* controller)
{
    if (Style* style = Style::Find(agent))
        style->RemoveAnimatedValue(controller);
}

int32_t Style::GetCurrentDialogID() { return ChoreJoints::Get().GetActiveDialogID(); }

const MetaClassOperations* MetaType<Style>::GetObjectOperations()
{
    static constexpr MetaClassOperations sOperations{&NewStyle, &DeleteStyle, &ConstructStyle, nullptr,
                                                     &DestroyStyle, nullptr};
    return &sOperations;
}
