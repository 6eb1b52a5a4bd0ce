#include "app/window/GameWindow.h"

#include "app/FrameClock.h"
#include "app/input/GameController.h"
#include "app/GameEngineState.h"
#include "app/window/GameWindow_GameMode.h"
#include "app/window/RenderControl.h"
#include "app/window/RenderDeviceConnection.h"
#include "app/StepProbe.h"
#include "animation/PlaybackController.h"
#include "foundation/ConsoleLine.h"
#include "render/device/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Selectable.h"
#include "sound/Sound.h"
#include "sound/SoundSystem.h"
#include "meta/FileInterface.h"
#include "meta/FileSysBase.h"
#include "window/Cursor.h"
#include "window/Display.h"
#include "window/IconFile.h"
#include "window/MessagePump.h"

#include <cstdint>
#include <algorithm>
#include <vector>

GameWindow* GameWindow::spCurrent = nullptr;
bool GameWindow::sbCursorEnabled = true;
bool GameWindow::sbApplicationActive = false;
platform::Point GameWindow::sCursorCache{-1, -1};

namespace {
constexpr const char* kDefaultTitle = "Corvane Games";

// The stick cursor truncated to a pixel; its limits come from scripts and preferences, so a
// value past any screen (or not a number) is kept from overflowing the conversion.
int32_t StickCursorPixel(float v)
{
    constexpr float kFar = 1.0e9f;
    if (v != v)
        return 0;
    return int32_t(v < -kFar ? -kFar : (v > kFar ? kFar : v));
}

// The device changes mode at its next present (asking again once the key's callback runs
// changes nothing); without a device the window itself changes styles.
void ToggleWindowed(bool windowed)
{
    if (RenderDevice::GetDevice() != nullptr)
        RenderDevice::OnWindowedChanged(windowed);
    else if (GameWindow* window = GameWindow::GetCurrent())
        window->GetSystemWindow().SetStyle(windowed ? platform::WindowStyle::Windowed
                                                    : platform::WindowStyle::FullScreen);
}

// "Window Size" through the device, which stores it and resizes its back buffer at the next
// present, leaving the window at the size it was given; without a device only the preference
// changes.
void SetWindowSizeThroughDevice(int32_t width, int32_t height)
{
    if (RenderDevice::GetDevice() != nullptr) {
        RenderDevice::TakeWindowSize(Vector2(float(width), float(height)));
    } else if (PreferenceSet* prefs = GameEngineState::GetPrefs()) {
        prefs->SetValue("Window Size", PrefVector2{float(width), float(height)});
    }
}

// Tells every tree that the time it runs on may have jumped.
void MarkTopControllers()
{
    StepProbe::Report("MarkTopControllers");
    using List = PlaybackController::List;
    for (PlaybackController* c = PlaybackController::GetList().GetHead(); c != nullptr; c = List::Next(c))
        c->GetTopController()->mFlags.Set(PlaybackController::eTimeSet);
}
}

GameWindow::~GameWindow()
{
    // Without its window the application holds no clock; the next window's activation decides.
    GameClock::SetHeld(false);
    mWindow.Destroy();
    mpCurrentMode = nullptr;
    mpGameMode.reset();
    mpEditorMode.reset();
    if (spCurrent == this)
        spCurrent = nullptr;
}

bool GameWindow::Create(int32_t left, int32_t top, int32_t right, int32_t bottom, const char* title, std::string* error)
{
    platform::WindowDesc desc;
    desc.title = title ? title : "";
    desc.x = left;
    desc.y = top;
    desc.clientWidth = right - left;
    desc.clientHeight = bottom - top;
    desc.topmost = false;  // a top-most game window would hide every other window and dialog
    desc.openGL = true;
    // A window manager may size the window whatever its frame allows (one shrinks its frame around
    // a window of fixed size and shows the window's top-left part): a window that takes the size
    // it is given is drawn at that size (OnExitSizeMove).
    desc.resizable = true;
    return mWindow.Create(desc, [this](platform::Window&, const platform::Message& m) { return ProcessWindowMessage(m); },
                          error);
}

bool GameWindow::ProcessWindowMessage(const platform::Message& m)
{
    using Id = platform::MessageId;
    switch (m.id) {
    case Id::Create:
        OnCreate();
        return true;
    case Id::Destroy:
        OnDestroyOrClose();
        // Whatever destroys the window, a device drawing into it goes first, while its context
        // can still be made current.
        RenderDeviceConnection::ReleaseDeviceOf(mWindow);
        return true;
    case Id::Close:
        // The run ends as when the window is gone; the window itself stays, hidden, until the
        // shutdown has released the render device and destroys it.
        if (spCurrent == this)
            ConsoleLine(0, nullptr) << "The window was closed: shutting down";
        OnDestroyOrClose();
        mWindow.Show(false);
        return true;
    case Id::Move:
        return true;
    case Id::Size:
        Camera::ResetAllProjections();
        return true;
    case Id::SysKeyDown:
        return OnSysKeyDown(m);
    case Id::Activate:
        mbActive = m.active;
        if (mpCurrentMode)
            mpCurrentMode->ProcessWindowMessage(m);
        return true;
    case Id::ActivateApp:
        OnActivateApp(m.active);
        return true;
    case Id::PowerBroadcast:
        OnPowerBroadcast(m.power);
        return true;
    case Id::ExitSizeMove:
        OnExitSizeMove();
        return true;
    default:
        break;
    }
    if (mpCurrentMode && mpCurrentMode->ProcessWindowMessage(m))
        return true;
    return m.id == Id::DeviceChange;
}

void GameWindow::OnCreate()
{
    spCurrent = this;
    mpGameMode = std::make_unique<GameWindow_GameMode>();
    mpCurrentMode = mpGameMode.get();
    mpCurrentMode->Enter();
    UpdateTitleAndIcon();
    if (GameEngineState::GetPrefs() != nullptr) {
        const platform::Rect r = mWindow.GetWindowRect();
        // A position the player left the window at is kept, so the window can go back there.
        if (r.Width() >= 1 && r.Width() <= 4096 && r.Height() >= 1 && r.Height() <= 4096 && r.left > 0 && r.right > 0 &&
            r.top > 0 && r.bottom > 0 && !GameEngineState::GetPrefs()->ExistKey("Game Window Position"))
            StorePosition(r);
        const platform::Rect c = mWindow.GetClientRect();
        if (!GameEngineState::GetPrefs()->ExistKey("Window Size"))
            GameEngineState::GetPrefs()->SetValue("Window Size", PrefVector2{float(c.Width()), float(c.Height())});
    }
}

void GameWindow::OnDestroyOrClose()
{
    mpCurrentMode = nullptr;
    mpEditorMode.reset();
    mpGameMode.reset();
    if (spCurrent == this)
        spCurrent = nullptr;
}

bool GameWindow::OnSysKeyDown(const platform::Message& m)
{
    if (m.virtualKey == 13) {
        // Alt+Enter: windowed and full screen swap, kept in "Windowed".
        if (PreferenceSet* prefs = GameEngineState::GetPrefs()) {
            const bool windowed = !prefs->Get<bool>("Windowed", true);
            prefs->SetValue("Windowed", windowed);
            ToggleWindowed(windowed);
        }
    } else if (m.virtualKey == 115) {
        platform::MessagePump::PostQuit(1);
    }
    return true;  // every system key is consumed, so no menu opens from the keyboard
}

void GameWindow::OnActivateApp(bool active)
{
    sbApplicationActive = active;
    // Paused before muted, and unmuted before resumed: no sound plays on muted in between.
    const auto pause = [](bool paused) {
        StepProbe::Report(paused ? "PauseAllSounds" : "ResumeAllSounds");
        Sound::PauseAllSounds(paused);
    };
    const auto mute = [](bool muted) {
        StepProbe::Report(muted ? "MuteAudio" : "UnmuteAudio");
        SetAudioMuted(muted);
    };
    if (!active) {
        pause(true);
        MarkTopControllers();
        mute(true);
    } else {
        mute(false);
        MarkTopControllers();
        pause(false);
    }
    // Away, frames carry no game time; back, the first frame counts from now, not from the last
    // frame that ran while away.
    GameClock::SetHeld(!active);
    if (active)
        FrameClock::InitFrameClock();
}

void GameWindow::OnPowerBroadcast(platform::PowerEvent event)
{
    if (event == platform::PowerEvent::Suspend) {
        GameEngineState::SetSuspended(true);
    } else if (event == platform::PowerEvent::ResumeSuspend) {
        GameEngineState::SetSuspended(false);
        FrameClock::InitFrameClock();
        RequestFrameSkip(1);
    }
}

void GameWindow::StorePosition(const platform::Rect& r)
{
    if (PreferenceSet* prefs = GameEngineState::GetPrefs())
        prefs->SetValue("Game Window Position", PrefRect{r.left, 1, r.top, 1});
}

void GameWindow::OnExitSizeMove()
{
    PreferenceSet* prefs = GameEngineState::GetPrefs();
    // A full-screen window that the window system sized otherwise (a window manager, another
    // program) is drawn at the size it has; that size is not the player's full-screen size.
    if (mWindow.GetStyle() != platform::WindowStyle::Windowed) {
        const platform::Rect c = mWindow.GetClientRect();
        RenderDevice::FollowWindowSize(c.Width(), c.Height());
        return;
    }
    // Only a player moves or sizes a framed window.
    if (prefs == nullptr)
        return;
    platform::Rect r = mWindow.GetWindowRect();
    const platform::Rect desktop = platform::GetDesktopRect();
    if (!r.Intersects(desktop)) {
        const int32_t w = r.Width(), h = r.Height();
        r = platform::Rect{10, 10, 10 + w, 10 + h};
    }
    StorePosition(r);
    const platform::Rect c = mWindow.GetClientRect();
    const PrefVector2 size = prefs->Get<PrefVector2>("Window Size", PrefVector2{});
    if (size.x != float(c.Width()) || size.y != float(c.Height()))
        SetWindowSizeThroughDevice(c.Width(), c.Height());
}

void GameWindow::RestoreWindowPosition()
{
    PreferenceSet* prefs = GameEngineState::GetPrefs();
    if (prefs == nullptr || !mWindow.Exists())
        return;
    const PrefValue* v = prefs->Find("Game Window Position");
    if (v == nullptr || !std::holds_alternative<PrefRect>(*v))
        return;
    const PrefRect& r = std::get<PrefRect>(*v);
    mWindow.SetTopmost(false);
    mWindow.SetWindowPos(r.left, r.top);
}

void GameWindow::ShowGameWindowSystemCursor(bool show)
{
    if (GameWindow* window = GameEngineState::GetGameWindow())
        window->SetShowSystemCursor(show);
}

void GameWindow::UpdateTitleAndIcon()
{
    std::string title = kDefaultTitle;
    if (PreferenceSet* prefs = GameEngineState::GetPrefs())
        title = prefs->Get<std::string>("Game Window Name", title);
    mWindow.SetTitle(title);

    // Executables here carry no icon of their own, so without "Brindle.ico" the window keeps
    // the desktop's default.
    FileSysBase* fs = FileSysBase::Get();
    if (fs == nullptr || !fs->ExistFile("Brindle.ico"))
        return;
    FileInterface* file = fs->LocateFile("Brindle.ico", FileInterface::kModeRead, 0);
    if (file == nullptr)
        return;
    std::vector<uint8_t> bytes;
    const int size = file->GetSize();
    if (size > 0 && size <= 16 * 1024 * 1024) {
        bytes.resize(size_t(size));
        if (file->Read(bytes.data(), size) != size)
            bytes.clear();
    }
    fs->CloseFile(file);
    platform::IconFile icon;
    platform::IconImage image;
    if (!bytes.empty() && icon.Parse(bytes.data(), bytes.size()) && icon.GetImageCount() > 0 &&
        icon.DecodeClosest(32, image))
        mWindow.SetIcon(image.rgba.data(), image.width, image.height);
}

void GameWindow::EnterGameMode()
{
    if (mpCurrentMode == nullptr || mpCurrentMode != mpEditorMode.get())
        return;
    mpCurrentMode->Exit();
    mpCurrentMode = mpGameMode.get();
    if (mpCurrentMode)
        mpCurrentMode->Enter();
    UpdateTitleAndIcon();
}

void GameWindow::EnterEditorMode()
{
    if (!mpEditorMode || mpCurrentMode == nullptr || mpCurrentMode != mpGameMode.get())
        return;
    mpCurrentMode->Exit();
    mpCurrentMode = mpEditorMode.get();
    mpCurrentMode->Enter();
    UpdateTitleAndIcon();
}

void GameWindow::ModePreRender()
{
    if (mpCurrentMode)
        mpCurrentMode->PreRender();
}
void GameWindow::ModeRender()
{
    if (mpCurrentMode)
        mpCurrentMode->RenderOverlay();
}
void GameWindow::ModePostPresent()
{
    if (mpCurrentMode)
        mpCurrentMode->PostPresent();
}

platform::Point GameWindow::GetMouseClientPos()
{
    if (!sbCursorEnabled)
        return sCursorCache;
    const bool editing = mpCurrentMode != nullptr && mpCurrentMode == mpEditorMode.get();
    if (!IsJoystickEnabled() && !editing) {
        float x = 0.0f, y = 0.0f;
        GetStickCursorPos(x, y);
        sCursorCache = platform::Point{StickCursorPixel(x), StickCursorPixel(y)};
        return sCursorCache;
    }
    platform::Point p = platform::cursor::GetPos();
    if (spCurrent == this && mWindow.Exists())
        p = mWindow.ScreenToClient(p);
    // Kept in client pixels, as it is handed out while the cursor is disabled.
    sCursorCache = p;
    return p;
}

bool GameWindow::GetCurrentMouseClientPos(int& x, int& y)
{
    GameWindow* window = GetCurrent();
    if (window == nullptr || window->GetShowSystemCursor())
        return false;
    const platform::Point p = window->GetMouseClientPos();
    x = p.x;
    y = p.y;
    return true;
}

void GameWindow::SetMouseClientPos(int32_t x, int32_t y)
{
    SetStickCursorPos(float(x), float(y));
    platform::Point p{x, y};
    if (mWindow.Exists()) {
        if (mpCurrentMode != nullptr && mpCurrentMode == mpEditorMode.get())
            return;
        p = mWindow.ClientToScreen(p);
    }
    platform::cursor::SetPos(p.x, p.y);
    sCursorCache = platform::Point{x, y};
}

platform::Rect GameWindow::GetRenderRect() const
{
    if (!mWindow.Exists())
        return {};
    if (RenderDevice::IsViewportInUse()) {
        RenderDevice::Rect r;
        RenderDevice::GetRenderRect(r);
        return platform::Rect{r.left, r.top, r.right, r.bottom};
    }
    return mWindow.GetClientRect();
}

void GameWindow::ClientToRenderFraction(platform::Point p, float& fx, float& fy) const
{
    fx = fy = 0.0f;
    const platform::Rect r = GetRenderRect();
    if (r.Width() > 0)
        fx = float(p.x - r.left) / float(r.Width());
    if (r.Height() > 0)
        fy = float(p.y - r.top) / float(r.Height());
}

void GameWindow::SetCursorClientPos(int32_t x, int32_t y)
{
    const platform::Rect r = GetRenderRect();
    SetMouseClientPos(x + r.left, y + r.top);
}

void GameWindow::ClientToNormalized(platform::Point p, float& fx, float& fy) const
{
    fx = fy = 0.0f;
    if (!mWindow.Exists())
        return;
    const platform::Rect c = mWindow.GetClientRect();
    if (c.Width() > 0)
        fx = float(p.x) / float(c.Width());
    if (c.Height() > 0)
        fy = float(p.y) / float(c.Height());
}

platform::Point GameWindow::NormalizedToClient(float fx, float fy) const
{
    if (!mWindow.Exists())
        return {};
    const platform::Rect c = mWindow.GetClientRect();
    return platform::Point{int32_t(fx * float(c.Width())), int32_t(fy * float(c.Height()))};
}

namespace {

// A script's fraction can be anything: out-of-range and non-finite products become the nearest
// pixel an int holds (0 for NaN) instead of an undefined conversion.
int32_t TruncatePixel(float value)
{
    if (!(value == value))
        return 0;
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(value);
}

} // namespace

bool GameWindow::ScreenFractionToPixels(float fx, float fy, int32_t& x, int32_t& y) const
{
    if (!mWindow.Exists())
        return false;
    const platform::Rect r = GetRenderRect();
    x = TruncatePixel(float(r.Width()) * fx);
    y = TruncatePixel(float(r.Height()) * fy);
    return true;
}

void GameWindow::GetMouseNormalizedPos(float& fx, float& fy)
{
    fx = fy = 0.0f;
    if (mWindow.Exists())
        ClientToNormalized(GetMouseClientPos(), fx, fy);
}

void GameWindow::ConfineCursor(bool confine)
{
    if (!confine || !mWindow.Exists()) {
        platform::cursor::Clip(nullptr);
        return;
    }
    platform::Rect r = mWindow.GetWindowRect();
    if (RenderDevice::IsViewportInUse()) {
        // Letter-boxed: the cursor stays on the picture, off the bars.
        const platform::Rect picture = GetRenderRect();
        const platform::Point topLeft = mWindow.ClientToScreen({picture.left, picture.top});
        r = platform::Rect{topLeft.x, topLeft.y, topLeft.x + picture.Width(), topLeft.y + picture.Height()};
    }
    platform::cursor::Clip(&r);
}

void GameWindow::ConfineCursorToRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    const platform::Rect r{left, top, right, bottom};
    platform::cursor::Clip(&r);
}

Agent* GameWindow::GetAgentAtScreenPos(int32_t x, int32_t y, bool gameOnly)
{
    if (spCurrent != this || !mWindow.Exists() || !mWindow.IsActive())
        return nullptr;
    Selectable* picked = Selectable::Pick(x, y, gameOnly);
    return picked != nullptr ? picked->GetAgent() : nullptr;
}

Agent* GameWindow::GetAgentAtCurrentScreenPos(int x, int y)
{
    GameWindow* window = GetCurrent();
    return window != nullptr ? window->GetAgentAtScreenPos(x, y, true) : nullptr;
}

Agent* GameWindow::GetAgentAtCursor(bool gameOnly)
{
    const platform::Point p = GetMouseClientPos();
    return GetAgentAtScreenPos(p.x, p.y, gameOnly);
}

bool GameWindow::IsAgentUnderCursor(Agent* agent)
{
    if (agent == nullptr)
        return false;
    // The selectable the agent's module hangs on its node, found there rather than among every
    // agent's; an agent without one is never under the cursor.
    Selectable* sel = agent->mpNode ? agent->mpNode->GetObject<Selectable>(Symbol(), false) : nullptr;
    if (sel == nullptr || sel->GetAgent() != agent)
        return false;
    const platform::Point p = GetMouseClientPos();
    return sel->HitTest(p.x, p.y);
}
