#pragma once
// The sub-mode of normal play: keys, buttons, the wheel and cursor moves over the game window
// become raw input events, and the engine draws its own cursor while the system cursor hides.

#include "app/window/GameWinMessageMap.h"

class GameWindow_PlayMode : public CGameWinMessageMap {
public:
    void Enter() override;
    void Exit() override;
    void RenderOverlay() override;
    bool ProcessWindowMessage(const platform::Message& message) override;
};
