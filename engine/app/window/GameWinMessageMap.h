#pragma once
// An input mode of the game window: it gets every message the window does not handle itself and
// the window's render hooks, and decides which messages become raw input events.

#include "window/Message.h"

class CGameWinMessageMap {
public:
    virtual ~CGameWinMessageMap() = default;
    virtual void Enter() = 0;
    virtual void Exit() = 0;
    virtual void RenderOverlay() = 0;
    virtual void PreRender() {}
    virtual void PostPresent() {}
    // True when the mode handled the message.
    virtual bool ProcessWindowMessage(const platform::Message& message) = 0;
};
