// Acting commands written in dialog text: the grammar's states and transitions, how words are
// classified (actors, agents, keywords, numbers, palette classes of the actor's style guide), what
// each command leaves in its sequence, and the parameter reads.
#include "../scene/SceneFixture.h"

#include "chore/ActingCommandSequence.h"
#include "foundation/MapText.h"
#include "chore/ActingCommandStateMachine.h"
#include "chore/StyleGuide.h"
#include "language/ActorAgentMapper.h"
#include "language/LanguageMeta.h"

#include <string>
#include <vector>

namespace actingcommandtest {
namespace {

// Fixture whose cache holds the names the classifier looks up. Boris is both a mapped actor and an
// agent, Ada is an actor mapped to an agent that is not made here, and Old Man is an agent without
// a map entry. Boris alone has a style guide, so whether a palette class word is recognised
// depends on who speaks.
class ActingCommandTest : public scenetest::SceneFixture {
protected:
    ActingCommandTest()
    {
        // The preferences hold just the resource name of the actor map; the map itself is cached
        // under that name below. A parse therefore goes from prefs.prop through this key to the
        // map, and losing either link leaves it without actors.
        Handle<PropertySet> prefs = MakeSet("prefs.prop");
        prefs->SetKeyValue(Symbol("Actor to Agent Map"), String("actors.aam"));
        auto* map = static_cast<ActorAgentMapper*>(GetMetaClassDescription<ActorAgentMapper>()->New());
        map->mActorAgentMap.SetKeyValue(Symbol("Boris"), String("Boris"));
        map->mActorAgentMap.SetKeyValue(Symbol("Ada"), String("Ada Agent"));
        mCache->AddCachedObject<ActorAgentMapper>(String("actors.aam"), map);
        auto* guide = static_cast<StyleGuide*>(GetMetaClassDescription<StyleGuide>()->New());
        guide->AddPaletteClass(true)->mName = "Angry";
        // An alternate name leads to the same class, and the sequence gets the class's main name:
        // "act furious" yields palclass=Angry.
        guide->GetPaletteClass(0)->mAlternateNames.AppendElement(String("Furious"));
        // This class shares its name with a command word. "stop" spoken by Boris still gives
        // command type 1 and no palclass, so the command word has to win over the palette class.
        guide->AddPaletteClass(false)->mName = "Stop";
        // A class name of two words, which the reader has to join before it can match: "very deep
        // thought" gives palclass=Deep Thought.
        guide->AddPaletteClass(false)->mName = "Deep Thought";
        // The entry is found from the actor's name plus ".style" whatever the case: the speaker
        // "Boris" and the word "boris" in a text both reach it.
        mCache->AddCachedObject<StyleGuide>(String("BORIS.style"), guide);
        MakeAgent("Boris");
        MakeAgent("Old Man");
        mCapture.Clear();
    }
};

// One text and the state a fresh sequence must have after reading it. Type, channel and actor are
// compared for refused texts too, so the rows also fix what a failed parse leaves behind, such as
// channel 1 after a lone "look".
struct Row {
    const char* mText;
    const char* mSpeaker;
    bool mbParsed;
    int32_t mType;
    int32_t mChannel;
    const char* mActor;
    // "key=value" per parameter, in key order.
    std::vector<std::string> mParams;
};

std::vector<std::string> Params(const ActingCommandSequence& sequence)
{
    std::vector<std::string> out;
    for (const auto& [key, value] : sequence.mParams)
        out.push_back(std::string(key.c_str()) + "=" + value.c_str());
    return out;
}

TEST_F(ActingCommandTest, CommandTextsParseIntoTheirSequences)
{
    // Runs of spaces and commas separate words, so "look,at,,cam" reads like "look at cam". The
    // word "cam" must match exactly, hence "look at CAM" is refused, while actor names match in
    // any case and come out in capitals. A text that ends in a state that does not accept is
    // refused, yet what it set on the way stays. "pause 0.00" is accepted without its number
    // because "pause" alone is already a full command.
    const Row rows[] = {
        {"stop", "", true, 1, 3, "", {}},
        {"stop look", "", true, 1, 1, "", {}},
        {"stop act", "", true, 1, 0, "", {}},
        {"look", "", false, 0, 1, "", {}},
        {"look at cam", "", true, 0, 1, "", {"looktarget=cam"}},
        {"look at CAM", "", false, 0, 1, "", {}},
        {"look,at,,cam", "", true, 0, 1, "", {"looktarget=cam"}},
        {" , look ,at cam , ", "", true, 0, 1, "", {"looktarget=cam"}},
        {"pause", "", true, 2, 3, "", {}},
        {"pause 2.5", "", true, 2, 3, "", {"pausetime=2.5"}},
        {"pause 0.00", "", true, 2, 3, "", {}},
        {"pause 0.0", "", true, 2, 3, "", {"pausetime=0.0"}},
        {"immediately", "", true, 2, 3, "", {"pausetime=0"}},
        {"s 3", "", true, 3, 3, "", {"linelength=3"}},
        {"silent 3", "", true, 3, 3, "", {"linelength=3"}},
        {"S 4.5 and more", "", true, 3, 3, "", {"linelength=4.5"}},
        {"look at boris", "", true, 0, 1, "", {"looktarget=BORIS"}},
        {"looking towards Old Man", "", true, 0, 1, "", {"looktarget=Old Man"}},
        {"Ada look", "", false, 0, 1, "ADA", {}},
        {"boris angry", "", true, 0, 0, "BORIS", {"palclass=Angry"}},
        {"act furious", "Boris", true, 0, 0, "Boris", {"palclass=Angry"}},
        {"very deep thought", "Boris", true, 0, 0, "Boris", {"natlangmod=very", "palclass=Deep Thought"}},
        {"SLIGHTLY angry", "Boris", true, 0, 0, "Boris", {"natlangmod=slightly", "palclass=Angry"}},
        {"stop", "Boris", true, 1, 3, "Boris", {}},
        {"act wildly", "Boris", false, 0, 0, "Boris", {}},
        {"angry", "Ada", false, 0, 3, "Ada", {}},
        {"stop whatever comes next", "", true, 1, 3, "", {}},
        {"", "Boris", false, 0, 3, "Boris", {}},
        {"dance", "", false, 0, 3, "", {}},
    };
    for (const Row& row : rows) {
        // A fresh sequence for each row is needed because Parse adds to what the sequence already
        // holds; a shared one would carry parameters from row to row.
        ActingCommandSequence sequence;
        EXPECT_EQ(sequence.Parse(String(row.mText), String(row.mSpeaker)), row.mbParsed) << row.mText;
        // The flag has to agree with the return value, since the constructor that parses has
        // nothing to return and its callers read mbParsed instead.
        EXPECT_EQ(sequence.mbParsed, row.mbParsed) << row.mText;
        EXPECT_EQ(sequence.mCommandType, row.mType) << row.mText;
        EXPECT_EQ(sequence.mChannel, row.mChannel) << row.mText;
        EXPECT_EQ(std::string(sequence.mActorName.c_str()), row.mActor) << row.mText;
        EXPECT_EQ(Params(sequence), row.mParams) << row.mText;
    }
    EXPECT_TRUE(mCapture.Lines().empty()) << "parsing never writes a message";
}

// A second text is merged into the sequence. The look command writes no type, so ePause survives;
// it does write the channel, which is replaced; the parameters of both texts stay side by side.
TEST_F(ActingCommandTest, ASequenceKeepsWhatEarlierTextsSet)
{
    ActingCommandSequence sequence(String("pause 2"), String("Boris"));
    EXPECT_TRUE(sequence.mbParsed);
    EXPECT_TRUE(sequence.Parse(String("look at cam"), String("Ada")));
    EXPECT_EQ(sequence.mCommandType, ActingCommandSequence::ePause);
    EXPECT_EQ(sequence.mChannel, ActingCommandSequence::eChannelLook);
    EXPECT_EQ(sequence.mActorName, "Ada");
    EXPECT_EQ(Params(sequence), (std::vector<std::string>{"looktarget=cam", "pausetime=2"}));
    // The speaker is taken over even when the text is refused: this parse fails, and its empty
    // speaker still clears the name Ada.
    EXPECT_FALSE(sequence.Parse(String("look"), String()));
    EXPECT_EQ(sequence.mActorName, "") << "only the actor starts afresh";
}

TEST_F(ActingCommandTest, ALongTextIsReadWholeAndSilently)
{
    // The filler words have no transition out of the state that "look" leads to. They are passed
    // over without moving the machine, so the target at the very end is still read.
    std::string text = "look";
    while (text.size() < 10 * 1024)
        text += " and,then";
    text += " at Old Man";
    ActingCommandSequence sequence;
    EXPECT_TRUE(sequence.Parse(String(text.c_str()), String("Boris")));
    EXPECT_EQ(Params(sequence), std::vector<std::string>{"looktarget=Old Man"});

    std::string noise;
    // Each round adds a letter, a character with a code from 1 to 200 and a separator, which
    // brings in control characters and codes above the ASCII range. Starting at 1 keeps out the
    // zero that would end the C string early.
    for (int i = 0; noise.size() < 10 * 1024; ++i)
        noise += std::string(1, char('a' + i % 26)) + char(1 + i % 200) + ", ";
    EXPECT_FALSE(ActingCommandSequence(String(noise.c_str()), String("Boris")).mbParsed);
    EXPECT_TRUE(mCapture.Lines().empty());
}

TEST_F(ActingCommandTest, TheMachineIsBuiltOnceInTableOrder)
{
    ActingCommandStateMachine& machine = GetActingCommandStateMachine();
    EXPECT_EQ(&machine, &GetActingCommandStateMachine());
    EXPECT_EQ(machine.GetStateCount(), 17);
    int transitions = 0;
    // Transitions are stored with the state they leave, so the total is a sum over the states. A
    // change to the grammar table has to be matched in the two counts here.
    for (const auto& [name, state] : machine.mStates)
        transitions += int(state.mTransitions.size());
    EXPECT_EQ(transitions, 36);
    for (const char* terminal : {"PALCLASS", "LOOKTARGET", "MODPALCLASS", "PAUSETIME", "IMMEDIATELY", "LINELENGTH"}) {
        // This has to be an ASSERT, because the next lines dereference the result. A terminal
        // state accepts and has no way out, so words that follow it cannot alter the outcome.
        ASSERT_NE(machine.FindState(String(terminal)), nullptr) << terminal;
        EXPECT_TRUE(machine.FindState(String(terminal))->mTransitions.empty()) << terminal;
        EXPECT_TRUE(machine.FindState(String(terminal))->mbAccepting) << terminal;
    }
    // LOOK leads straight to LOOKTARGET on "cam", so the grammar needs no preposition between
    // them. The key is lower case and compared as it stands.
    EXPECT_EQ(machine.mStates[String("LOOK")].mTransitions[String("cam")], "LOOKTARGET");

    // A private machine shows the editing rules.
    ActingCommandStateMachine own;
    own.AddState(String("A"), false, nullptr);
    own.AddState(String("B"), true, nullptr);
    own.AddState(String("A"), true, nullptr);
    EXPECT_FALSE(own.FindState(String("A"))->mbAccepting) << "an existing state is left as it is";
    own.AddTransition(String("A"), String("go"), String("A"));
    // The second "go" replaces the first. If the loop back to A were kept, the accepted token
    // below would leave the machine in A and not in B.
    own.AddTransition(String("A"), String("go"), String("B"));
    own.mInitialState = "A";
    ActingCommandSequence target;
    // The initial state has to be named before Begin, which starts the machine there.
    own.Begin(&target);
    // ProcessToken takes a token class, not a raw word, so folding case is the classifier's job. A
    // token without a transition returns false and leaves the state alone.
    EXPECT_FALSE(own.ProcessToken(String("GO"))) << "classes match exactly";
    EXPECT_EQ(own.GetCurrentStateName(), "A");
    EXPECT_TRUE(own.ProcessToken(String("go")));
    EXPECT_EQ(own.GetCurrentStateName(), "B");
    EXPECT_TRUE(own.IsAccepting());
}

// The first rule that matches decides, which is why "boris" is an actor although an agent has that
// name too. A word that no rule takes is returned unchanged as its own class; "pause" reaches the
// machine that way, and "Pause" stays a different class.
TEST_F(ActingCommandTest, WordsAreClassifiedInRuleOrder)
{
    ActingCommandSequence boris;
    boris.mActorName = "Boris";
    // Not every numeric text counts as a float: "-3" and ".0" do, while "0.0000001" and "0x" come
    // back as themselves.
    const struct {
        const char* mWord;
        const char* mClass;
    } cases[] = {
        {"boris", "actor"},  // also an agent
        {"Old Man", "agent"},  {"LOOKING", "look"}, {"Acting", "act"},        {"sToP", "stop"},
        {"S", "silent"},       {"silent", "silent"}, {"Very", "natlangmod"},  {"TOWARDS", "preposition"},
        {"-3", "float"},       {".0", "float"},     {"0.0000001", "0.0000001"}, {"0x", "0x"},
        {"furious", "palclass"}, {"pause", "pause"}, {"Pause", "Pause"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyActingToken(String(c.mWord), boris), String(c.mClass)) << c.mWord;
    ActingCommandSequence nobody;
    EXPECT_EQ(ClassifyActingToken(String("furious"), nobody), "furious") << "no actor, no palette classes";
}

// Parses keep where the game's names led in the cache from one parse to the next: whatever the
// game puts in, takes out or points its preferences at must count from the next parse on.
TEST_F(ActingCommandTest, ParsesFollowWhatTheGameChanges)
{
    // Real entries contain an equals sign, so "refused" cannot be mistaken for a parameter list,
    // nor for an accepted text without parameters.
    const auto parse = [](const char* text, const char* speaker) {
        ActingCommandSequence sequence;
        sequence.Parse(String(text), String(speaker));
        return sequence.mbParsed ? Params(sequence) : std::vector<std::string>{"refused"};
    };
    const std::vector<std::string> refused{"refused"};
    // This first parse has to miss, so that a remembered failure for Ada's guide would show up
    // when the guide is added below.
    EXPECT_EQ(parse("angry", "Ada"), refused);
    // Asking for the guide left an empty entry of its name in the cache.
    mCache->RemoveCachedObject(Handle<StyleGuide>(String("ada.style")));
    auto* adaGuide = static_cast<StyleGuide*>(GetMetaClassDescription<StyleGuide>()->New());
    adaGuide->AddPaletteClass(true)->mName = "Angry";
    Handle<StyleGuide> ada(mCache->AddCachedObject<StyleGuide>(String("ada.style"), adaGuide));
    EXPECT_EQ(parse("angry", "Ada"), std::vector<std::string>{"palclass=Angry"}) << "a guide added later";
    // Whoever takes an object out of the cache owns it from then on.
    mCache->RemoveCachedObject(ada);
    GetMetaClassDescription<StyleGuide>()->Delete(adaGuide);
    EXPECT_EQ(parse("angry", "Ada"), refused) << "a guide taken out";
    EXPECT_EQ(parse("angry", "Boris"), std::vector<std::string>{"palclass=Angry"});

    EXPECT_EQ(parse("look at ada", ""), std::vector<std::string>{"looktarget=ADA"});
    // The second map lists Boris but not Ada. Whether "look at ada" is accepted thus tells which
    // of the two maps a parse has used.
    auto* cast = static_cast<ActorAgentMapper*>(GetMetaClassDescription<ActorAgentMapper>()->New());
    cast->mActorAgentMap.SetKeyValue(Symbol("Boris"), String("Boris"));
    mCache->AddCachedObject<ActorAgentMapper>(String("cast.aam"), cast);
    Handle<PropertySet> prefs(String("prefs.prop"));
    prefs->SetKeyValue(Symbol("Actor to Agent Map"), String("cast.aam"));
    EXPECT_EQ(parse("look at ada", ""), refused) << "the preferences name another map";
    prefs->SetKeyValue(Symbol("Actor to Agent Map"), String("actors.aam"));
    EXPECT_EQ(parse("look at ada", ""), std::vector<std::string>{"looktarget=ADA"});
    // The pointer is fetched while the handle still leads to the set, because after the removal
    // the test must delete the object itself.
    PropertySet* prefsSet = prefs.GetObject();
    mCache->RemoveCachedObject(prefs);
    GetMetaClassDescription<PropertySet>()->Delete(prefsSet);
    EXPECT_EQ(parse("look at ada", ""), refused) << "no preferences, no actors";
    EXPECT_TRUE(mCapture.Lines().empty());
}

TEST_F(ActingCommandTest, TextParametersReadAsNumbersAndTexts)
{
    Map<String, String> params;
    params[String("pausetime")] = "2.5";
    params[String("linelength")] = "12abc";
    params[String("natlangmod")] = "very";
    float f = -1.0f;
    int32_t i = -1;
    String s;
    EXPECT_TRUE(MapText::GetFloat(params, String("pausetime"), f));
    EXPECT_FLOAT_EQ(f, 2.5f);
    EXPECT_TRUE(MapText::GetInt(params, String("linelength"), i));
    EXPECT_EQ(i, 12);
    EXPECT_TRUE(MapText::GetFloat(params, String("natlangmod"), f));
    EXPECT_EQ(f, 0.0f) << "no leading number reads as 0";
    EXPECT_TRUE(MapText::GetString(params, String("natlangmod"), s));
    EXPECT_EQ(s, "very");
    // A value unlike any result above, to show that a missing key returns false and leaves the
    // output variable untouched.
    f = 7.0f;
    EXPECT_FALSE(MapText::GetFloat(params, String("looktarget"), f));
    EXPECT_FALSE(MapText::GetInt(params, String("looktarget"), i));
    EXPECT_FALSE(MapText::GetString(params, String("looktarget"), s));
    EXPECT_EQ(f, 7.0f);
    // The value lies below the 32-bit range and is held at the lowest int instead of wrapping
    // round.
    EXPECT_EQ(MapText::ToInt(String("-99999999999")), INT32_MIN);
    EXPECT_EQ(MapText::ToInt(String(" +42")), 42);
}

} // namespace
} // namespace actingcommandtest
