#pragma once
// The sub-mode while a system message is up: no raw input, and key releases go nowhere.

#include "app/window/GameWinMessageMap.h"

class GameWindow_SystemMessageMode : public CGameWinMessageMap {
public:
    void Enter() override;
    void Exit() override;
    // The message is drawn by the system over the window; no cursor of the game's is moved under it.
    void RenderOverlay() override {}
    bool ProcessWindowMessage(const platform::Message& message) override;
};
