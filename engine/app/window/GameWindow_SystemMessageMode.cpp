/*
 * Switches raw input off on entry and on again on exit, swallowing key releases and leaving other
 * messages unhandled.
 */
#include "app/window/GameWindow_SystemMessageMode.h"

#include "app/input/InputMapper.h"

void GameWindow_SystemMessageMode::Enter() { InputMapper::SetInputEnabled(false); }

void GameWindow_SystemMessageMode::Exit() { InputMapper::SetInputEnabled(true); }

bool GameWindow_SystemMessageMode::ProcessWindowMessage(const platform::Message& message)
{
    return message.id == platform::MessageId::KeyUp;
}
