// The style agent module: its module file, the callbacks each mode registers, how a style idle
// value becomes a palette class, group or explicit idle, the base idle, and chores carrying style
// values bound and unbound through the animation manager.
#include "StyleFixtures.h"

#include "animation/SingleValue.h"

namespace styletest {
namespace {

// These are eight of the module's nine keys. The first holds a bool and the other seven hold
// strings, so loops that read values must treat it apart. "Style Base Idle" is left out because it
// holds an AnimOrChore and has tests of its own.
const char* const kStyleKeys[] = {"Style Idles On", "Style Idle",  "Style Guide", "User Idle 1", "User Idle 2",
                                  "User Idle 3",    "User Idle 4", "User Idle 5"};

// Connects the scene's and the animation system's joints to the Style functions, then builds
// agents that carry the module. Tests reach a Style in two ways: through agent keys, whose
// callbacks run when SetKey processes the change, or by calling its methods directly, which needs
// no callback to be registered.
class StyleModuleTest : public StyleTest {
protected:
    StyleModuleTest()
    {
        mSceneJoints.mModules->Style = AgentModuleDescription::Module(&Style::SetupAgentModule, &Style::WriteDefaultModuleProps);
        mAnimationJoints->HasStyle = &Style::HasStyle;
        mAnimationJoints->AddStyledValue = &Style::AddStyledValue;
        mAnimationJoints->RemoveStyledController = &Style::RemoveStyledController;
    }

    // Writes the module file on first use and returns the cached handle afterwards. The order
    // matters: the file must exist before the folder scan, and the scan must come before the
    // handle looks the name up.
    const Handle<PropertySet>& Module()
    {
        if (mhModule.IsEmpty()) {
            // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
            EXPECT_TRUE(Style::WriteDefaultModuleProps());
            mFolder.Directory().ScanSubFolders();
            mhModule = Handle<PropertySet>(String("module_style.prop"));
        }
        return mhModule;
    }
    // An agent of the module, set up.
    Ptr<Agent> Actor(const char* name)
    {
        // The module's set has to be among the agent's parents, since set-up gives nothing to an
        // agent that does not descend from it.
        Ptr<Agent> agent = MakeAgent(name, {Module()});
        Style::SetupAgentModule(*agent, Module());
        return agent;
    }
    static Style* StyleOf(Agent& agent) { return Style::Find(agent); }
    template <class T>
    static void SetKey(Agent& agent, const char* key, const T& value)
    {
        // Processes the change at once, so a test can check its effect on the next line. Tests
        // that call the Style themselves write to the runtime properties without this step.
        agent.GetRuntimeProps()->SetKeyValue(Symbol(key), value);
        PropertySet::ProcessAllModified();
    }
    template <class T>
    static T Key(Agent& agent, const char* key, T fallback)
    {
        // A missing key leaves the fallback as it was. Callers therefore pass a fallback that
        // differs from the value they expect, such as true where the key should read false, so
        // that a failed read cannot pass for a correct one.
        agent.GetRuntimeProps()->GetKeyValue(Symbol(key), fallback);
        return fallback;
    }
    static AnimationValueInterfaceBase* StyleValue(const char* name)
    {
        // The caller receives a raw pointer and decides who owns it: tests that bind the value
        // directly hold it in a unique_ptr, while the animation manager test hands it to an
        // Animation.
        auto* value = new SingleValue<String>();
        value->mName = Symbol(name);
        value->mFlags = AnimationValueInterfaceBase::eValueStyle | AnimationValueInterfaceBase::eValueProperty;
        return value;
    }

    Handle<PropertySet> mhModule;
};

TEST_F(StyleModuleTest, TheModuleFileHoldsItsNineKeysAtTheirDefaults)
{
    PropertySet* module = Module().GetObject();
    ASSERT_NE(module, nullptr);
    // Eight from kStyleKeys plus "Style Base Idle".
    EXPECT_EQ(module->GetOwnKeyCount(), 9);
    // Starts at the opposite of the expected default, as the "x" below does, so the check proves
    // that the read wrote something.
    bool on = true;
    EXPECT_TRUE(module->GetKeyValue(Symbol("Style Idles On"), on));
    EXPECT_FALSE(on);
    for (const char* key : kStyleKeys) {
        if (std::string(key) == "Style Idles On")
            continue;
        String value("x");
        EXPECT_TRUE(module->GetKeyValue(Symbol(key), value)) << key;
        EXPECT_TRUE(value.Empty()) << key;
    }
    AnimOrChore base;
    EXPECT_TRUE(module->GetKeyValue(Symbol("Style Base Idle"), base));
    EXPECT_TRUE(base.GetName().Empty());

    // Only agents descending from the module's set get the module.
    Ptr<Agent> plain = MakeAgent("Plain");
    Style::SetupAgentModule(*plain, Module());
    EXPECT_EQ(StyleOf(*plain), nullptr);
    Ptr<Agent> actor = Actor("Actor");
    ASSERT_NE(StyleOf(*actor), nullptr);
    EXPECT_EQ(StyleOf(*actor)->mpAgent.Get(), actor.Get());
}

// The flag is sampled when an agent is set up. Early keeps its single callback, on "Style Idles
// On", even though the flag is on by the time the counts are taken; Late watches all eight keys.
TEST_F(StyleModuleTest, ThePersistentFlagAtSetUpDecidesWhichKeysAreWatched)
{
    Ptr<Agent> early = Actor("Early");
    SetStyleIdlePersistentBehavior(true);
    Ptr<Agent> late = Actor("Late");
    for (const char* key : kStyleKeys) {
        const bool always = std::string(key) == "Style Idles On";
        EXPECT_EQ(early->GetRuntimeProps()->GetKeyCallbackCount(Symbol(key)), always ? 1 : 0) << key;
        EXPECT_EQ(late->GetRuntimeProps()->GetKeyCallbackCount(Symbol(key)), 1) << key;
    }
    // Nothing is read at set-up.
    SetKey(*late, "Style Idles On", true);
    EXPECT_TRUE(StyleOf(*late)->mStyleGuide.Empty());
    EXPECT_EQ(Newest("Late"), nullptr);
}

// Each row gives one agent its own switch, guide and value, then calls ProcessIdleVal directly.
// mClass and mGroup together select the check: both null means no status, a null mClass alone
// means an explicit idle, and both set means a palette class playing that group.
TEST_F(StyleModuleTest, AStyleIdleValueBecomesAClassGroupOrIdle)
{
    CachedChore("fidget.chore", "Default");
    struct Row {
        const char* mWhat;
        bool mIdlesOn;
        const char* mGuide;
        const char* mValue;
        const char* mClass;  // null: an explicit idle or nothing
        const char* mGroup;                      // group name, or the idle's name
        const char* mLine;
    };
    // Parsing trims spaces and ignores case: " calm(Tense) " splits into the mood "calm" and the
    // group "Tense". "User Idle 2" is first looked up on the agent, which gives "Angry".
    // "calm.txt" ends in neither .anm nor .chore, so it is taken as a mood that no class has, and
    // nothing starts.
    const Row rows[] = {
        {"idles off", false, "guide", "calm", nullptr, nullptr, nullptr},
        {"no guide received", true, "", "calm", nullptr, nullptr, nullptr},
        {"a mood", true, "guide", "calm", "Calm", "Default", nullptr},
        {"a mood and group, any case", true, "guide", "CALM (tense)", "Calm", "Tense", nullptr},
        {"a space after the group", true, "guide", " calm(Tense) ", "Calm", "Tense", nullptr},
        {"an alternate name", true, "guide", "mad", "Angry", "Default", nullptr},
        {"a key holding the mood", true, "guide", "User Idle 2", "Angry", "Default", nullptr},
        {"a group the class lacks", true, "guide", "calm (sleepy)", "Calm", "Default",
         "Warning, unable to find group: sleepy during mood transition"},
        {"an animation", true, "guide", "other.anm", nullptr, "other.anm", nullptr},
        {"a chore", true, "guide", "fidget.chore", nullptr, "fidget.chore", nullptr},
        {"another extension is a mood", true, "guide", "calm.txt", nullptr, nullptr, nullptr},
        {"a guide that does not load", true, "nowhere", "calm", nullptr, nullptr,
         "Style::ProcessIdleVal Error, unable to open style guide: nowhere.style"},
    };
    int made = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mWhat);
        // A fresh agent name per row, so Newest cannot return a status left by an earlier row.
        const std::string name = "Actor " + std::to_string(++made);
        Ptr<Agent> actor = Actor(name.c_str());
        actor->GetRuntimeProps()->SetKeyValue(Symbol("Style Idles On"), row.mIdlesOn);
        actor->GetRuntimeProps()->SetKeyValue(Symbol("User Idle 2"), String("Angry"));
        Style* style = StyleOf(*actor);
        // Set on the Style itself because, without the persistent flag, the "Style Guide" key has
        // no callback to deliver it.
        style->mStyleGuide = row.mGuide;
        mCapture.Clear();
        style->ProcessIdleVal(String(row.mValue));
        Status* status = Newest(name.c_str());
        if (row.mGroup == nullptr) {
            EXPECT_EQ(status, nullptr);
        } else if (row.mClass == nullptr) {
            ASSERT_NE(status, nullptr);
            EXPECT_EQ(status->mKind, Status::eKindIdle);
            EXPECT_EQ(status->mIdleOverride.GetName(), String(row.mGroup));
            EXPECT_NE(status->mpController, nullptr);
        } else {
            ASSERT_NE(status, nullptr);
            ASSERT_NE(status->mpPaletteClass, nullptr);
            EXPECT_EQ(status->mpPaletteClass->mName, String(row.mClass));
            ASSERT_NE(status->GetGroup(), nullptr);
            EXPECT_EQ(status->GetGroup()->mName, String(row.mGroup));
            EXPECT_EQ(status->mhStyleGuide, mhGuide);
        }
        if (row.mLine != nullptr) {
            EXPECT_EQ(mCapture.Count(row.mLine), 1u);
        }
        // A row that expects no line must log no "Error" either.
        EXPECT_FALSE(mCapture.Contains("Error") && row.mLine == nullptr);
    }
}

// Extensions are matched by exact case, unlike mood names, so "idle.ANM" is not an animation but a
// mood the guide lacks. An unknown mood starts nothing new; it fades out the class already
// playing, which is why the newest status must still be the calm one.
TEST_F(StyleModuleTest, AnUnknownMoodOrACapitalExtensionFadesTheClassOut)
{
    for (const char* value : {"sleepy", "idle.ANM", "idle.CHORE"}) {
        SCOPED_TRACE(value);
        const std::string name = std::string("Actor ") + value;
        Ptr<Agent> actor = Actor(name.c_str());
        actor->GetRuntimeProps()->SetKeyValue(Symbol("Style Idles On"), true);
        StyleOf(*actor)->mStyleGuide = "guide";
        StyleOf(*actor)->ProcessIdleVal(String("calm"));
        Status* calm = Newest(name.c_str());
        ASSERT_NE(calm, nullptr);
        StyleOf(*actor)->ProcessIdleVal(String(value));
        EXPECT_EQ(Newest(name.c_str()), calm);
        EXPECT_EQ(calm->mState, Status::eFadingOut);
    }
}

TEST_F(StyleModuleTest, PersistentAgentsFollowTheirStyleKeys)
{
    SetStyleIdlePersistentBehavior(true);
    Ptr<Agent> actor = Actor("Actor");
    // The guide, the style idle and the slot it names are all stored while idles are off. Turning
    // them on then resolves the chain in one go: "Style Idle" gives "User Idle 3", which gives
    // "calm (tense)", which gives the Tense group.
    SetKey(*actor, "Style Guide", String("guide"));
    SetKey(*actor, "Style Idle", String("User Idle 3"));
    SetKey(*actor, "User Idle 3", String("calm (tense)"));
    EXPECT_EQ(Newest("Actor"), nullptr) << "style idles are off";
    SetKey(*actor, "Style Idles On", true);
    ASSERT_NE(Newest("Actor"), nullptr);
    EXPECT_EQ(Newest("Actor")->GetGroup(), mTense);

    // The slot the style idle names changes: the resolution runs again.
    SetKey(*actor, "User Idle 3", String("angry"));
    EXPECT_EQ(Newest("Actor")->mpPaletteClass, mAngry);
    // The earlier Calm status still exists beside the new Angry one, as no frames have run in
    // between.
    EXPECT_EQ(StatusesOf("Actor").size(), 2u);

    // Off: the class fades out.
    SetKey(*actor, "Style Idles On", false);
    EXPECT_EQ(Newest("Actor")->mState, Status::eFadingOut);
}

// Without the preference the base idle fades in over 0.5 and out over 1.5. With it, the one value
// 0.3 replaces both.
TEST_F(StyleModuleTest, TheBaseIdleStartsOnceAndFadesByThePreference)
{
    CachedAnimation("base.anm", 3.0f);
    struct Row {
        bool mPreference;
        float mIn, mOut;
    };
    for (const Row& row : {Row{false, 0.5f, 1.5f}, Row{true, 0.3f, 0.3f}}) {
        SCOPED_TRACE(row.mPreference);
        // Cleared for each row, so the first one sees the built-in fade times.
        mPrefs->ClearKeys(true);
        if (row.mPreference)
            mPrefs->SetKeyValue(Symbol("Style Base Idle Transition Time"), 0.3f);
        Ptr<Agent> actor = Actor(row.mPreference ? "With" : "Without");
        AnimOrChore base;
        base.SetFromName(String("base.anm"));
        actor->GetRuntimeProps()->SetKeyValue(Symbol("Style Base Idle"), base);
        Style* style = StyleOf(*actor);
        style->OnStyleIdlesOnChanged(true);
        // Holding a Ptr keeps the controller alive after the Style lets go of it, so its fade-out
        // can still be inspected.
        Ptr<PlaybackController> controller = style->mpBaseIdleController;
        ASSERT_TRUE(controller);
        // A repeated "on" must keep the running controller and not start a second one.
        style->OnStyleIdlesOnChanged(true);
        EXPECT_EQ(style->mpBaseIdleController, controller);
        EXPECT_EQ(controller->mPriority, -999);
        EXPECT_EQ(controller->mName, Symbol("base.anm"));
        EXPECT_TRUE(controller->HasAny(PlaybackController::eLooping));
        EXPECT_FLOAT_EQ(controller->mFadeDuration, row.mIn);
        Frames(10);
        style->OnStyleIdlesOnChanged(false);
        EXPECT_FALSE(style->mpBaseIdleController);
        EXPECT_TRUE(controller->HasAny(PlaybackController::eFadingOut));
        EXPECT_FLOAT_EQ(controller->mFadeDuration, row.mOut);
    }
}

TEST_F(StyleModuleTest, ABaseIdleChorePlaysOnTheModulesAgent)
{
    CachedChore("base.chore", "DEFAULT");
    Ptr<Agent> actor = Actor("Actor");
    AnimOrChore base;
    base.SetFromName(String("base.chore"));
    actor->GetRuntimeProps()->SetKeyValue(Symbol("Style Base Idle"), base);
    SetKey(*actor, "Style Idles On", true);
    PlaybackController* controller = StyleOf(*actor)->mpBaseIdleController.Get();
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(controller->mPriority, -999);
    ChoreInst* inst = controller->GetObject<ChoreInst>(Symbol(), false);
    ASSERT_NE(inst, nullptr);
    EXPECT_TRUE(inst->FindAgentInstanceOfAgent(actor));
}

// The idle and the guide are separate bindings, and one controller may hold both. A second
// controller is refused for either, with one warning each, but its "Style Base Idle" value is
// accepted because that value takes neither binding.
TEST_F(StyleModuleTest, OneChorePerKindOfStyleValueIsBound)
{
    Ptr<Agent> actor = Actor("Actor");
    Style* style = StyleOf(*actor);
    Ptr<PlaybackController> first = new PlaybackController();
    Ptr<PlaybackController> second = new PlaybackController();
    std::unique_ptr<AnimationValueInterfaceBase> idle(StyleValue("Style Idle"));
    std::unique_ptr<AnimationValueInterfaceBase> guide(StyleValue("Style Guide"));
    std::unique_ptr<AnimationValueInterfaceBase> other(StyleValue("Style Base Idle"));

    EXPECT_TRUE(style->AddAnimatedValue(first, idle.get()));
    EXPECT_TRUE(style->AddAnimatedValue(first, guide.get()));
    EXPECT_TRUE(style->AddAnimatedValue(second, other.get()));
    EXPECT_FALSE(style->AddAnimatedValue(second, idle.get()));
    EXPECT_FALSE(style->AddAnimatedValue(second, guide.get()));
    EXPECT_EQ(mCapture.Count("Style::AddAnimatedValue Warning, > 1 chore with style idle animation attempted to play "
                             "on agent: Actor"),
              1u);
    EXPECT_EQ(mCapture.Count("Style::AddAnimatedValue Warning, > 1 chore with style guide animation attempted to "
                             "play on agent: Actor"),
              1u);
    EXPECT_EQ(style->mpStyleIdleController, first);
    EXPECT_EQ(style->mpStyleGuideController, first);
    // Binding switches the style idles on and adds the two callbacks, although this agent was set
    // up without the persistent flag.
    EXPECT_TRUE(Key(*actor, "Style Idles On", false));
    EXPECT_EQ(actor->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Style Idle")), 1);
    EXPECT_EQ(actor->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Style Guide")), 1);

    // The chore's values reach the keys; the module follows them while it is bound.
    SetKey(*actor, "Style Guide", String("guide"));
    // The guide goes in first, because a style idle value that arrives before any guide starts
    // nothing. "mad" is an alternate name of Angry.
    SetKey(*actor, "Style Idle", String("mad"));
    ASSERT_NE(Newest("Actor"), nullptr);
    EXPECT_EQ(Newest("Actor")->mpPaletteClass, mAngry);

    // It ends outside a dialog: keys reset, callbacks gone, the class fades out.
    style->RemoveAnimatedValue(first);
    EXPECT_FALSE(style->mpStyleIdleController);
    EXPECT_FALSE(style->mpStyleGuideController);
    EXPECT_FALSE(Key(*actor, "Style Idles On", true));
    EXPECT_TRUE(Key(*actor, "Style Idle", String("x")).Empty());
    EXPECT_TRUE(Key(*actor, "Style Guide", String("x")).Empty());
    EXPECT_EQ(actor->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Style Idle")), 0);
    EXPECT_EQ(actor->GetRuntimeProps()->GetKeyCallbackCount(Symbol("Style Guide")), 0);
    EXPECT_EQ(Newest("Actor")->mState, Status::eFadingOut);
}

// The counterpart of the ending above: the same removal, but the keys keep their values and the
// newest class is not faded out.
TEST_F(StyleModuleTest, AStyleIdleChoreEndingInADialogLeavesTheKeys)
{
    Ptr<Agent> actor = Actor("Actor");
    Style* style = StyleOf(*actor);
    Ptr<PlaybackController> chore = new PlaybackController();
    std::unique_ptr<AnimationValueInterfaceBase> idle(StyleValue("Style Idle"));
    ASSERT_TRUE(style->AddAnimatedValue(chore, idle.get()));
    // No guide has been given, so this only stores the value and starts no class. The Angry class
    // played next is therefore the newest status.
    SetKey(*actor, "Style Idle", String("calm"));
    ASSERT_TRUE(PlayClass("Actor", mAngry, -1, 12));
    style->RemoveAnimatedValue(chore);
    EXPECT_TRUE(Key(*actor, "Style Idles On", false));
    EXPECT_EQ(Key(*actor, "Style Idle", String()), String("calm"));
    EXPECT_EQ(Newest("Actor")->mState, Status::eFadingIn);
}

// Here nothing calls AddAnimatedValue or RemoveAnimatedValue on the Style. Applying and playing
// the animation must bind the controller, and completing it must release the binding.
TEST_F(StyleModuleTest, TheAnimationManagerBindsAndUnbindsStyleValues)
{
    Animation* animation = CachedAnimation("mood.anm", 1.0f);
    animation->AddAnimatedValue(StyleValue("Style Idle"));
    Ptr<Agent> actor = Actor("Actor");
    Ptr<PlaybackController> controller = new PlaybackController();
    controller->SetLength(1.0f);
    AnimationManager* manager = AnimationManager::GetForAgent(actor.Get(), true);
    ASSERT_NE(manager, nullptr);
    manager->ApplyAnimation(controller, Ptr<Animation>(animation), -1);
    controller->Play();
    EXPECT_EQ(StyleOf(*actor)->mpStyleIdleController, controller);
    controller->Complete();
    EXPECT_FALSE(StyleOf(*actor)->mpStyleIdleController);
}

} // namespace
} // namespace styletest
