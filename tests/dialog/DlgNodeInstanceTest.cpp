// Node and child instances: the died-off key an instance registers, what reads as absent once its
// node or child is gone, stopping on request, and the script hooks of a node's start and finish.
#include "DlgRunFixtures.h"

#include "dialog/graph/DlgNodeChoices.h"
#include "script/ScriptManager.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

// Builds nodes and children in a fixture graph, makes instances of them within a run context, and
// checks run state, registered keys, visibility and the lines logged on the way. An instance takes
// its id and requests from its context and finds its node or child through the graph, so the tests
// take that node or child away and look at what remains. Script hook names are static in
// DlgNodeInstance and shared by all tests, which is why the destructor clears them. The last test
// starts a real script state to watch the hooks run.
class DlgNodeInstanceTest : public DlgRunTest {
protected:
    ~DlgNodeInstanceTest() override { DlgNodeInstance::ClearNodeScripts(); }

    // Gives the first result as text. A command without results gives an empty string, so a
    // comparison with non-empty text fails instead of reading past the array.
    static std::string Run(const char* command)
    {
        const DCArray<String> results = ScriptManager::ExecuteCommand(String(command));
        return results.GetSize() > 0 ? std::string(results[0].c_str()) : std::string();
    }
};

TEST_F(DlgNodeInstanceTest, InitRegistersTheDiedOffKeyOfALiveNodeOnly)
{
    DlgNode* node = Add(0x1122334455667788ull);
    Ptr<DlgContext> run = NewContext();
    Ptr<DlgNodeInstance> instance(node->CreateInstance(run.Get()));
    ASSERT_NE(instance, nullptr);
    // The key depends on the node's id, so this value goes with the id passed to Add above;
    // another id needs another value.
    EXPECT_EQ(node->GetStateKey(256).mCrc64, 0x4f21e5ee256a65baull);
    EXPECT_EQ(instance->GetRunState(), DlgNodeInstance::eStateNew);
    EXPECT_EQ(instance->miUniqueID, run->miUniqueID);
    EXPECT_EQ(instance->GetRequests(), run->GetRequests());

    // Once the node is gone: no key, not downstream-visible, visible (no conditions), no hooks.
    auto* doomed = new DlgNodeText();
    doomed->mDlgObjID = FixtureID(7);
    doomed->mVisCond.mDownstreamVisCond.mNodeTypeFlags.mFlags = 0x8;
    Ptr<DlgNodeInstance> orphan(new CuedInstance(run.Get(), doomed));
    delete doomed;
    // Init runs after the delete, so it meets a node that is already gone and must register
    // nothing.
    orphan->Init();
    EXPECT_EQ(orphan->GetNode(), nullptr);
    EXPECT_FALSE(orphan->IsDownstreamVisible());
    EXPECT_TRUE(orphan->IsVisible(nullptr, run.Get()));
    // With a hook name set for any type, the empty log below cannot be owed to a missing name.
    DlgNodeInstance::SetNodeStartScript(DlgNodeInstance::kAnyNodeType, String("NeverDefined"));
    orphan->NotifyStarted();
    EXPECT_TRUE(Lines().empty()) << "no command ran";
}

TEST_F(DlgNodeInstanceTest, AStopRequestRunsOnStopOnce)
{
    DlgNode* node = Add(1);
    Ptr<DlgContext> run = NewContext();
    Ptr<DlgNodeInstance> instance(node->CreateInstance(run.Get()));
    // Without a request the call leaves the state at new.
    instance->StopIfRequested();
    EXPECT_EQ(instance->GetRunState(), DlgNodeInstance::eStateNew);
    instance->mbStopRequested = true;
    instance->StopIfRequested();
    // The second call after one request must do nothing more: the log holds a single "stop 1".
    instance->StopIfRequested();
    EXPECT_EQ(instance->GetRunState(), DlgNodeInstance::eStateStopped);
    EXPECT_EQ(Taken(), std::vector<std::string>{"stop 1"});
}

TEST_F(DlgNodeInstanceTest, AChildInstanceFindsItsChildAndReadsItsVisibility)
{
    auto* choices = Add<DlgNodeChoices>(1);
    DlgChild* pre = choices->mPreChoice.CreateChild(FixtureID(0x50), false);
    ASSERT_NE(pre, nullptr);
    pre->mVisCond.mbDiesOff = true;
    Ptr<DlgContext> run = NewContext();
    Ptr<DlgChildInstance> instance(pre->CreateInstance(run.Get(), choices));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance->GetChild(), pre);
    EXPECT_NE(pre->GetStateKey(256).mCrc64, 0u) << "made instances are initialised";
    EXPECT_TRUE(instance->IsVisible(pre, run.Get()));
    // The mark is kept in the context and not in the instance: a second instance of the same
    // child, made in the same context, reads as not visible.
    instance->MarkDiedOff(pre, run.Get());
    Ptr<DlgChildInstance> again(pre->CreateInstance(run.Get(), choices));
    EXPECT_FALSE(again->IsVisible(pre, run.Get()));
    EXPECT_TRUE(instance->IsDownstreamVisible()) << "no wanted types";

    // An id its node does not hold: no child, no conditions, no key, not downstream-visible.
    Ptr<DlgChildInstance> stray(new DlgChildInstance(run.Get(), choices, FixtureID(0x99)));
    // This instance came from new and not from CreateInstance, so Init has to be called by hand.
    stray->Init();
    EXPECT_EQ(stray->GetChild(), nullptr);
    EXPECT_EQ(stray->mpVisCond.Get(), nullptr);
    EXPECT_TRUE(stray->IsVisible(nullptr, run.Get()));
    EXPECT_FALSE(stray->IsDownstreamVisible());
}

// Quotes and backslashes gain a backslash, a newline becomes \n, and byte 1 becomes \001, three
// digits wide so that a digit after it could not join the escape. The id goes in as quoted decimal
// text, which keeps all 64 bits where a Lua number held as a double would round.
TEST_F(DlgNodeInstanceTest, TheHookCommandQuotesTheGraphNameAsALuaString)
{
    struct Case {
        const char* graph;
        const char* expected;
    };
    const Case cases[] = {
        {"run.dlog", "Hook(\"run.dlog\", \"18446744073709551615\", 7, 2);"},
        {"a\"b.dlog", "Hook(\"a\\\"b.dlog\", \"18446744073709551615\", 7, 2);"},
        {"c:\\x\".dlog", "Hook(\"c:\\\\x\\\".dlog\", \"18446744073709551615\", 7, 2);"},
        {"line\nbreak\1", "Hook(\"line\\nbreak\\001\", \"18446744073709551615\", 7, 2);"},
    };
    for (const Case& c : cases) {
        const String command = DlgNodeInstance::BuildNodeScriptCommand(String("Hook"), String(c.graph),
                                                                       FixtureID(0xFFFFFFFFFFFFFFFFull), 7, 2);
        EXPECT_STREQ(command.c_str(), c.expected) << c.graph;
    }
}

TEST_F(DlgNodeInstanceTest, HooksRunTheTypesNameThenTheAnyTypeNameInRunModeOnly)
{
    ASSERT_TRUE(ScriptManager::CreateState());
    // Seen returns a function that remembers its tag and appends its four arguments to calls, so
    // one string records which hooks ran, in what order and with what.
    Run("calls = '' function Seen(tag) return function(g, id, ctx, n) "
        "calls = calls .. tag .. '[' .. g .. '|' .. id .. '|' .. ctx .. '|' .. n .. ']' end end "
        "TypeStart = Seen('type') AnyStart = Seen('any') Finish = Seen('finish') "
        "Evil = Seen('evil') injected = false");

    // A graph whose name would end the literal and call a function of its own if it were pasted.
    mpDlg->mName = String("x\", 1, 2, 3) injected = true --.dlog");
    // The contexts below are opened on this handle, and the name it is cached under is the one
    // expected in the hooks' arguments.
    Handle<Dlg> evil(mCache->AddCachedObject(String("x\", 1, 2, 3) injected = true --.dlog"), dlgtest::NewOf<Dlg>()));
    ASSERT_NE(evil.GetObject(), nullptr);
    DlgNode* node = new DlgNodeText();
    node->mDlgObjID = FixtureID(5);
    ASSERT_TRUE(evil.GetObject()->AppendNode(node));

    DlgNodeInstance::SetNodeStartScript(DlgNodeText::kTypeID, String("TypeStart"));
    DlgNodeInstance::SetNodeStartScript(DlgNodeInstance::kAnyNodeType, String("AnyStart"));
    DlgNodeInstance::SetNodeFinishScript(DlgNodeInstance::kAnyNodeType, String("Finish"));
    // Set for the wait type while the node is a text node, so no "evil" entry may appear in calls.
    DlgNodeInstance::SetNodeStartScript(DlgNodeWait::kTypeID, String("Evil"));

    // Each mode starts and finishes an instance, yet only one set of calls is expected. The run
    // mode must stay last, since the id expected below is that of the last context made.
    for (int mode : {DlgContext::eModePassThrough, DlgContext::eModePassThroughRecord, DlgContext::eModeRun}) {
        Ptr<DlgContext> context(new DlgContext(evil, mode, &mGenerator, &mProps));
        context->RecordExecution(FixtureID(5));
        Ptr<DlgNodeInstance> instance(node->CreateInstance(context.Get()));
        instance->NotifyStarted();
        instance->NotifyFinished();
    }
    const std::string name = "x\", 1, 2, 3) injected = true --.dlog";
    const int32_t id = mGenerator.miNextUniqueID - 1;
    const std::string args = "[" + name + "|5|" + std::to_string(id) + "|3]";
    // The name arrives whole as one argument, and the type's own start hook comes before the
    // any-type one.
    EXPECT_EQ(Run("calls"), "type" + args + "any" + args + "finish" + args);
    EXPECT_EQ(Run("injected"), "false");
    ScriptManager::Shutdown();
}

} // namespace
