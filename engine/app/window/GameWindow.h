#pragma once
// The one top-level window of the engine: it keeps its position in the preferences, sets its title
// and icon, hands the messages it does not handle to the current input mode, and maps the cursor
// between the window and the game. The system window lives in platform::Window.

#include "app/window/GameWinMessageMap.h"
#include "window/Window.h"

#include <memory>

class Agent;

class GameWindow {
public:
    GameWindow() = default;
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // The window that exists (set on Create, cleared on Close and Destroy), or null.
    static GameWindow* GetCurrent() { return spCurrent; }

    // Creates the system window (hidden): x, y, width and height of the outer rectangle.
    bool Create(int32_t left, int32_t top, int32_t right, int32_t bottom, const char* title, std::string* error = nullptr);
    bool HasSystemWindow() const { return mWindow.Exists(); }
    platform::Window& GetSystemWindow() { return mWindow; }
    void Show(bool show) { mWindow.Show(show); }
    void DestroySystemWindow() { mWindow.Destroy(); }
    bool IsVisible() const { return mWindow.Exists() && mWindow.IsVisible(); }

    bool ProcessWindowMessage(const platform::Message& message);

    void UpdateTitleAndIcon();
    void RestoreWindowPosition();
    void EnterGameMode();
    void EnterEditorMode();
    void SetShowSystemCursor(bool show) { mbShowSystemCursor = show; }
    bool GetShowSystemCursor() const { return mbShowSystemCursor; }
    // The engine's game window (GameEngineState::GetGameWindow), when there is one, shows or hides
    // the system cursor.
    static void ShowGameWindowSystemCursor(bool show);
    bool IsActive() const { return mbActive; }
    CGameWinMessageMap* GetCurrentMode() const { return mpCurrentMode; }

    void ModePreRender();
    void ModeRender();
    void ModePostPresent();

    // Cursor services, in client pixels or fractions of the client area.
    platform::Point GetMouseClientPos();
    // The mouse in client pixels of the current window; false (x and y untouched) without one or
    // while the system cursor shows, as it does while the mouse is outside the game window (it
    // left, or the window is not the active one).
    static bool GetCurrentMouseClientPos(int& x, int& y);
    void SetMouseClientPos(int32_t x, int32_t y);
    void ClientToNormalized(platform::Point p, float& fx, float& fy) const;
    platform::Point NormalizedToClient(float fx, float fy) const;
    void GetMouseNormalizedPos(float& fx, float& fy);
    // Scripts place the cursor in fractions of the render rectangle: the letter-boxed viewport
    // while the device draws into one, else the whole client area (client pixels here).
    platform::Rect GetRenderRect() const;
    void ClientToRenderFraction(platform::Point p, float& fx, float& fy) const;
    // Fractions as whole pixels of the render rectangle, truncated; false (out untouched) without
    // a window.
    bool ScreenFractionToPixels(float fx, float fy, int32_t& x, int32_t& y) const;
    // Moves the cursor to pixels of the render rectangle.
    void SetCursorClientPos(int32_t x, int32_t y);
    void ConfineCursor(bool confine);
    void ConfineCursorToRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
    // The agent under a client point; none while this is not the active game window.
    Agent* GetAgentAtScreenPos(int32_t x, int32_t y, bool gameOnly);
    // The game agent under a client point of the current window; null without one.
    static Agent* GetAgentAtCurrentScreenPos(int x, int y);
    Agent* GetAgentAtCursor(bool gameOnly);
    // Whether the agent's selectable lies under the cursor; false for no agent or no selectable.
    bool IsAgentUnderCursor(Agent* agent);

    static void SetCursorEnabled(bool enabled) { sbCursorEnabled = enabled; }
    static bool IsCursorEnabled() { return sbCursorEnabled; }
    static bool IsApplicationActive() { return sbApplicationActive; }

private:
    void OnCreate();
    void OnDestroyOrClose();
    bool OnSysKeyDown(const platform::Message& message);
    void OnActivateApp(bool active);
    void OnPowerBroadcast(platform::PowerEvent event);
    void OnExitSizeMove();
    void StorePosition(const platform::Rect& windowRect);

    platform::Window mWindow;
    bool mbShowSystemCursor = true;
    bool mbActive = false;
    CGameWinMessageMap* mpCurrentMode = nullptr;
    std::unique_ptr<CGameWinMessageMap> mpGameMode;
    std::unique_ptr<CGameWinMessageMap> mpEditorMode;

    static GameWindow* spCurrent;
    static bool sbCursorEnabled;
    static bool sbApplicationActive;
    static platform::Point sCursorCache;
};
