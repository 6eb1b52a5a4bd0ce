// System messages: the texts a message owns, the collection's shown list, and the calls queued
// for the frame.
#include "app/window/PendingSystemMessages.h"
#include "app/window/SystemMessage.h"
#include "foundation/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only TestMessage::Hide writes here, one "hide <id>" entry per call. It outlives each test, so a
// test that compares it has to clear it first.
std::vector<std::string> gLog;

// Hide is the only override that leaves a trace, so a test can tell which messages the collection
// hid. The inherited constructors give both the default form and the one with four values.
class TestMessage : public SystemMessageBase {
public:
    using SystemMessageBase::SystemMessageBase;
    bool Display() override { return true; }
    bool IsDisplayed() const override { return false; }
    void Update(float) override {}
    void Hide() override { gLog.push_back("hide " + std::to_string(mId)); }
    int32_t GetResponse() const override { return 0; }
};

class TestCollection : public SystemMessageCollectionBase {
public:
    bool Initialize() override { return true; }
    void Shutdown() override {}
    void Update(float) override {}
    bool IsSystemUIShowing() const override { return false; }
    // The new message still has the default id -1, so GetOrCreate has to number it. Nothing in
    // these tests deletes it; that is left to the collection.
    SystemMessageBase* CreateMessage() override { return mbRefuse ? nullptr : new TestMessage(); }
    bool LoadTexts() override { return true; }
    void OnShownChanged() override {}

    // Copies mShown into a vector so that a step can compare the whole list, order included, with
    // one EXPECT_EQ.
    std::vector<int32_t> Shown() const { return std::vector<int32_t>(mShown.begin(), mShown.end()); }
    bool mbRefuse = false;
};

TEST(SystemMessages, AMessageOwnsCopiesOfItsTexts)
{
    TestMessage message;
    EXPECT_EQ(message.mFirstSetting, 1);
    EXPECT_EQ(message.mDuration, 5.0f);
    EXPECT_EQ(message.mId, -1);
    EXPECT_EQ(message.mSecondSetting, 1);
    EXPECT_EQ(message.GetDefaultText(), nullptr);

    char text[] = "Controller disconnected";
    message.SetDefaultText(text);
    // Changes the caller's buffer after the call: a message that had kept the pointer would now
    // read "Xontroller disconnected".
    text[0] = 'X';
    EXPECT_STREQ(message.GetDefaultText(), "Controller disconnected") << "the message keeps its own copy";
    EXPECT_EQ(message.mTexts.size(), 1u);
    // The default text is an ordinary entry of mTexts under the key 999999, which is why
    // ClearDefaultText leaves the map empty further down.
    EXPECT_EQ(message.mTexts.begin()->first, 999999);
    message.SetDefaultText("Reconnect it");
    EXPECT_STREQ(message.GetDefaultText(), "Reconnect it");
    message.ClearDefaultText();
    EXPECT_EQ(message.GetDefaultText(), nullptr);
    EXPECT_TRUE(message.mTexts.empty());
    message.SetText(3, "kept until the message goes");  // freed by the destructor

    // The arguments are id, first setting, duration and second setting. All four values differ, so
    // two swapped members would show.
    const TestMessage built(12, 0, 2.5f, 3);
    EXPECT_EQ(built.mId, 12);
    EXPECT_EQ(built.mFirstSetting, 0);
    EXPECT_EQ(built.mDuration, 2.5f);
    EXPECT_EQ(built.mSecondSetting, 3);
}

TEST(SystemMessages, ShowingOneHidesTheOtherAndKeepsAShownOnesIndex)
{
    // The steps run one after another on the same collection, so shown is the list after all steps
    // up to this one, while log holds the hides of this step alone.
    struct Step {
        const char* op;  // "show" or "unshow"
        int32_t id;
        int32_t result;                // Show's answer
        std::vector<std::string> log;  // hides this step caused
        std::vector<int32_t> shown;
    };
    // Showing 1 twice hides nothing, as it is already shown. Showing 2 hides 1 and takes its
    // place. Showing 9 hides 2 and lists 9, though no message 9 exists; the next show of 2 then
    // drops 9 with an empty log. Unshow takes an id off the list without calling Hide, and an id
    // that is not listed changes nothing.
    const Step steps[] = {
        {"show", 1, 0, {}, {1}},
        {"show", 1, 0, {}, {1}},
        {"show", 2, 0, {"hide 1"}, {2}},
        {"show", 9, 0, {"hide 2"}, {9}},  // a message the collection does not hold is hidden by nobody
        {"show", 2, 0, {}, {2}},
        {"unshow", 2, 0, {}, {}},
        {"unshow", 5, 0, {}, {}},
    };
    // Only 1 and 2 are created; 5 and 9 stay unknown to the collection on purpose.
    TestCollection collection;
    collection.GetOrCreate(1);
    collection.GetOrCreate(2);
    EXPECT_EQ(collection.FirstShown(), -1);
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.op) + " " + std::to_string(step.id));
        gLog.clear();
        if (std::string(step.op) == "show")
            EXPECT_EQ(collection.Show(step.id), step.result);
        else
            collection.Unshow(step.id);
        EXPECT_EQ(gLog, step.log);
        EXPECT_EQ(collection.Shown(), step.shown);
        EXPECT_EQ(collection.FirstShown(), step.shown.empty() ? -1 : step.shown[0]);
    }
    // The last step left the list empty, so one message is shown again to give ClearShown
    // something to remove.
    collection.Show(1);
    collection.ClearShown();
    EXPECT_EQ(collection.FirstShown(), -1);
}

TEST(SystemMessages, TheCollectionFindsCreatesAndOwnsItsMessages)
{
    // Has to exist before Get(7) below, whose console line it is there to catch.
    ConsoleCapture capture;
    TestCollection collection;
    EXPECT_EQ(collection.Find(7), nullptr);
    EXPECT_FALSE(collection.Contains(7));
    EXPECT_EQ(collection.Get(7), nullptr);
    EXPECT_TRUE(capture.Contains("no system message 7")) << "a missing message is reported, not read";

    SystemMessageBase* made = collection.GetOrCreate(7);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mId, 7);
    EXPECT_EQ(collection.GetOrCreate(7), made);
    EXPECT_EQ(collection.Get(7), made);
    EXPECT_TRUE(collection.Contains(7));

    // The refusal is tried with 8 because 7 is already held and would be returned without
    // CreateMessage being asked.
    collection.mbRefuse = true;
    EXPECT_EQ(collection.GetOrCreate(8), nullptr);
    EXPECT_FALSE(collection.Contains(8)) << "nothing is stored when the platform made nothing";

    collection.mbRefuse = false;
    // The earlier refusal must not stand in the way: the same id can be created once the platform
    // delivers.
    collection.GetOrCreate(8)->SetDefaultText("eight");
    made->SetDefaultText("seven");
    collection.ClearAllDefaultTexts();
    EXPECT_EQ(collection.Get(7)->GetDefaultText(), nullptr);
    EXPECT_EQ(collection.Get(8)->GetDefaultText(), nullptr);
}

std::vector<std::string> gCalls;
// The queued functions take no arguments, so they reach the queue under test through this pointer.
// It must be set before RunAll whenever CallA or CallRunAgain is queued.
PendingSystemMessages* gQueue = nullptr;

void CallC() { gCalls.push_back("C"); }
void CallA()
{
    gCalls.push_back("A");
    gQueue->Queue(&CallC);
}
void CallB() { gCalls.push_back("B"); }
// Enters RunAll again from inside a running pass. The expected "R", "B" means that the inner pass
// neither starts this call again nor makes B run twice.
void CallRunAgain()
{
    gCalls.push_back("R");
    gQueue->RunAll();
}

TEST(SystemMessages, PendingCallsRunOnceInQueueOrderWithThoseQueuedMeanwhile)
{
    struct Case {
        const char* name;
        std::vector<PendingSystemMessages::Call> queued;
        std::vector<std::string> ran;
    };
    // Each CallA adds one CallC during the pass, so eleven of them make the queue grow to 22 calls
    // while it is being run, and all the Cs come after the last A.
    const Case cases[] = {
        {"nothing queued", {}, {}},
        {"in queue order", {&CallB, &CallC}, {"B", "C"}},
        {"a call queued by a call runs last in the same pass", {&CallA, &CallB}, {"A", "B", "C"}},
        {"many calls queued while running", {&CallA, &CallA, &CallA, &CallA, &CallA, &CallA, &CallA, &CallA, &CallA,
                                             &CallA, &CallA},
         {"A", "A", "A", "A", "A", "A", "A", "A", "A", "A", "A", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C", "C"}},
        {"a call that runs the queue itself", {&CallRunAgain, &CallB}, {"R", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new queue for each case, so the numbers start at 1 again.
        PendingSystemMessages queue;
        gQueue = &queue;
        gCalls.clear();
        std::vector<int32_t> ids;
        for (PendingSystemMessages::Call call : c.queued)
            ids.push_back(queue.Queue(call));
        for (size_t i = 0; i < ids.size(); ++i)
            EXPECT_EQ(ids[i], int32_t(i + 1)) << "numbered by its generator";
        queue.RunAll();
        EXPECT_EQ(gCalls, c.ran);
        EXPECT_EQ(queue.GetQueuedCount(), 0);
        gCalls.clear();
        queue.RunAll();
        EXPECT_TRUE(gCalls.empty()) << "each call runs once";
        // Calls queued during the pass use up numbers too: with A and B queued as 1 and 2, C takes
        // 3 and this call gets 4, which is ran.size() + 1. It is never run.
        EXPECT_EQ(queue.Queue(&CallB), int32_t(c.ran.size() + 1)) << "numbers go on after a pass";
    }
    // The queue it pointed to was local to the loop body and is gone by now.
    gQueue = nullptr;
}

TEST(SystemMessages, TheFrameRunsTheQueueOfTheRun)
{
    gCalls.clear();
    // This queue is shared by the whole process, so its numbers are not checked, and it has to be
    // empty again at the end.
    PendingSystemMessages::Get().Queue(&CallB);
    PendingSystemMessages::Get().RunAll();
    EXPECT_EQ(gCalls, (std::vector<std::string>{"B"}));
    EXPECT_EQ(PendingSystemMessages::Get().GetQueuedCount(), 0);
    InitSystemMessages();  // nothing to set up on this platform
}

} // namespace
