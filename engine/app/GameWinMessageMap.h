#pragma once
// An input mode of the game window: it gets every message the window does not handle itself and
// the window's render hooks. The play mode's own behaviour (cursor, keys to input events) comes with
// the input modes; until then GameWindow_GameMode only takes part in the hand-over.

#include "window/Message.h"

class CGameWinMessageMap {
public:
    virtual ~CGameWinMessageMap() = default;
    virtual void Enter() {}
    virtual void Leave() {}
    // True when the mode handled the message.
    virtual bool ProcessWindowMessage(const platform::Message& /*message*/) { return false; }
    virtual void RenderOverlay() {}
    virtual void PreRender() {}
    virtual void PostPresent() {}
};

class GameWindow_GameMode : public CGameWinMessageMap {};
