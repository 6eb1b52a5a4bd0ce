/*
 * Owns the play and system-message handlers for as long as it lives and passes calls on to the one
 * mSubMode selects. SetSubMode pairs the Exit of the old handler with the Enter of the new one.
 * With no handler selected, calls do nothing and messages are reported as not handled.
 */
#include "app/window/GameWindow_GameMode.h"

#include "app/window/GameWindow_PlayMode.h"
#include "app/window/GameWindow_SystemMessageMode.h"

GameWindow_GameMode::GameWindow_GameMode()
{
    mpSubModes[kPlay] = std::make_unique<GameWindow_PlayMode>();
    mpSubModes[kSystemMessage] = std::make_unique<GameWindow_SystemMessageMode>();
}

GameWindow_GameMode::~GameWindow_GameMode() = default;

CGameWinMessageMap* GameWindow_GameMode::Current() const
{
    // Slot 0 stays empty, and an index outside the array is never used to read it, so callers must
    // expect null.
    return mSubMode > kNone && mSubMode < kSubModeCount ? mpSubModes[mSubMode].get() : nullptr;
}

void GameWindow_GameMode::SetSubMode(int index)
{
    if (index == mSubMode)
        return;
    if (CGameWinMessageMap* current = Current())
        current->Exit();
    // Stored between the two calls because Current() reads it: before this line it gives the
    // handler to leave, after it the one to enter.
    mSubMode = index;
    if (CGameWinMessageMap* next = Current())
        next->Enter();
}

void GameWindow_GameMode::Enter()
{
    if (CGameWinMessageMap* current = Current())
        current->Enter();
}

void GameWindow_GameMode::Exit()
{
    if (CGameWinMessageMap* current = Current())
        current->Exit();
}

void GameWindow_GameMode::RenderOverlay()
{
    if (CGameWinMessageMap* current = Current())
        current->RenderOverlay();
}

void GameWindow_GameMode::PostPresent()
{
    if (CGameWinMessageMap* current = Current())
        current->PostPresent();
}

bool GameWindow_GameMode::ProcessWindowMessage(const platform::Message& message)
{
    CGameWinMessageMap* current = Current();
    return current != nullptr && current->ProcessWindowMessage(message);
}
