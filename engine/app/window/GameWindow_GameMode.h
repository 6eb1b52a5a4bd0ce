#pragma once
// The game window's one mode while the game runs: it forwards everything to its current
// sub-mode, the play mode (index 1, where it starts) or the system-message mode (index 2).

#include "app/window/GameWinMessageMap.h"

#include <memory>

class GameWindow_GameMode : public CGameWinMessageMap {
public:
    enum SubMode : int { kNone = 0, kPlay = 1, kSystemMessage = 2, kSubModeCount = 3 };

    GameWindow_GameMode();
    ~GameWindow_GameMode() override;

    // Exit of the current sub-mode, then Enter of the new one; the same index changes nothing.
    void SetSubMode(int index);
    int GetSubMode() const { return mSubMode; }

    void Enter() override;
    void Exit() override;
    void RenderOverlay() override;
    // The sub-modes' pre-render is never reached.
    void PreRender() override {}
    void PostPresent() override;
    bool ProcessWindowMessage(const platform::Message& message) override;

private:
    CGameWinMessageMap* Current() const;

    int mSubMode = kPlay;
    std::unique_ptr<CGameWinMessageMap> mpSubModes[kSubModeCount];
};
