// The game window asks the selectables which agent lies under the cursor: only while it is the
// active window, and the under-cursor test for one agent whatever its flags.
#include "EngineFixture.h"

#include "meta/MetaFoundationTypes.h"
#include "meta/MetaIntrinsicTypes.h"
#include "resources/ObjCacheMgr.h"
#include "resources/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

#include <SDL.h>

namespace {

// The room holds a camera at the origin and a crate five units along z, so the middle of the
// window falls on the crate and the corner misses it.
class GameWindowPicking : public EngineFixture {
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(GameEngine::Initialize(nullptr));
        ASSERT_TRUE(Application::Initialize());
        window = GameEngine::GetGameWindow();
        window->Show(true);  // without a window manager, showing gives the window the focus
        Application::PumpMessages();
        ASSERT_TRUE(window->GetSystemWindow().IsActive());
        // The module defaults are written and loaded before any class set is made, because
        // ClassSet takes its parent from them.
        ASSERT_TRUE(AgentModules::WriteAllModuleDefaults());
        AgentModules::InitModuleProps();

        ObjCacheMgr* cache = ObjCacheMgr::Get();
        ASSERT_NE(cache, nullptr);
        room = static_cast<Scene*>(GetMetaClassDescription<Scene>()->New());
        room->SetName(String("Room"));
        cache->AddCachedObject<Scene>(String("room.scene"), room);
        room->Activate();
        const Handle<PropertySet> cameraClass = ClassSet("eye.prop", AgentModules::eCamera);
        const Handle<PropertySet> boxClass = ClassSet("crate.prop", AgentModules::eSelectable);
        Ptr<Agent> eye = room->CreateAgent(String("Eye"), cameraClass, Vector3(), Quaternion(), false);
        // Both the agent and its node are checked, since the camera is fetched through the node on
        // the next line.
        ASSERT_TRUE(eye && eye->mpNode);
        Camera* camera = eye->mpNode->GetObject<Camera>(Symbol(), false);
        ASSERT_NE(camera, nullptr);
        // The pick needs a view to look through, so the scene gets its camera before a test asks
        // for an agent.
        room->PushCamera(camera);
        // Only the raw pointer is kept, so it must not be used once TearDown has removed the
        // scenes.
        crate = room->CreateAgent(String("Crate"), boxClass, Vector3(0, 0, 5), Quaternion(), false).Get();
        ASSERT_NE(crate, nullptr);
        client = window->GetSystemWindow().GetClientRect();
    }
    void TearDown() override
    {
        Scene::RemoveAll();
        EngineFixture::TearDown();
    }
    // Makes an empty property set, caches it under the given name and parents it to a module's
    // properties. An agent created from it takes on that module, which is what makes one a camera
    // and the other selectable.
    static Handle<PropertySet> ClassSet(const char* name, int module)
    {
        auto* set = static_cast<PropertySet*>(GetMetaClassDescription<PropertySet>()->New());
        Handle<PropertySet> handle(ObjCacheMgr::Get()->AddCachedObject<PropertySet>(String(name), set));
        set->AddParent(AgentModules::GetModuleProps(module), false);
        return handle;
    }
    // Pumps right after pushing, so the window's active state has already changed when this
    // returns. The event must name this window's id to reach it.
    void PushFocusEvent(Uint8 event)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window->GetSystemWindow().GetId();
        e.window.event = event;
        SDL_PushEvent(&e);
        Application::PumpMessages();
    }

    GameWindow* window = nullptr;
    Scene* room = nullptr;
    Agent* crate = nullptr;
    platform::Rect client;
};

TEST_F(GameWindowPicking, TheCursorPicksTheAgentOnlyWhileTheWindowIsActive)
{
    // The centre of the client area looks straight at the crate.
    window->SetMouseClientPos(client.Width() / 2, client.Height() / 2);
    EXPECT_EQ(window->GetAgentAtCursor(true), crate);
    EXPECT_TRUE(window->IsAgentUnderCursor(crate));
    EXPECT_FALSE(window->IsAgentUnderCursor(nullptr));

    // Not game-selectable: the window's pick passes it by, the under-cursor test does not.
    crate->GetRuntimeProps()->SetKeyValue(Symbol("Game Selectable"), false);
    // The changed property is passed on to its listeners here, before the next pick relies on it.
    PropertySet::ProcessAllModified();
    EXPECT_EQ(window->GetAgentAtCursor(true), nullptr);
    // With the argument false the pick ignores the flag and finds the crate again, so the null
    // above came from the flag and not from the geometry.
    EXPECT_EQ(window->GetAgentAtCursor(false), crate);
    EXPECT_TRUE(window->IsAgentUnderCursor(crate));
    crate->GetRuntimeProps()->SetKeyValue(Symbol("Game Selectable"), true);
    PropertySet::ProcessAllModified();

    // The crate is selectable again by now, so only the cursor's position can make this pick come
    // back empty.
    window->SetMouseClientPos(0, 0);
    EXPECT_EQ(window->GetAgentAtCursor(true), nullptr);
    EXPECT_FALSE(window->IsAgentUnderCursor(crate));

    // The cursor returns to the crate before the focus goes, which leaves the inactive window as
    // the only reason for the null below.
    window->SetMouseClientPos(client.Width() / 2, client.Height() / 2);
    PushFocusEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_FALSE(window->GetSystemWindow().IsActive());
    EXPECT_EQ(window->GetAgentAtCursor(true), nullptr);
    PushFocusEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    ASSERT_TRUE(window->GetSystemWindow().IsActive());
    // Focus alone brings the pick back; the cursor has not been moved in between.
    EXPECT_EQ(window->GetAgentAtCursor(true), crate);
}

} // namespace
