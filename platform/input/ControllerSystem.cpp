#include "input/ControllerSystem.h"

#include <SDL.h>

namespace platform {
namespace {
int gUsers = 0;
}

bool ControllerSystem::Acquire(std::string* error)
{
    // Controllers read the same whichever window has the focus, as DirectInput devices without a
    // cooperative level do; SDL would otherwise drop their input while no window of ours has it.
    if (gUsers == 0)
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // As every start of SDL here: the process's signals stay as the program left them.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (gUsers == 0 && SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        if (error)
            *error = SDL_GetError();
        return false;
    }
    ++gUsers;
    return true;
}

void ControllerSystem::Release()
{
    if (gUsers == 0)
        return;
    if (--gUsers == 0)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

bool ControllerSystem::IsUp() { return gUsers > 0; }

std::vector<ControllerInfo> ControllerSystem::Enumerate()
{
    std::vector<ControllerInfo> list;
    if (gUsers == 0)
        return list;
    int count = SDL_NumJoysticks();
    for (int i = 0; i < count; ++i) {
        ControllerInfo info;
        info.index = i;
        const char* name = SDL_JoystickNameForIndex(i);
        info.productName = name ? name : "";
        info.kind = SDL_IsGameController(i) ? ControllerKind::Gamepad : ControllerKind::Joystick;
        char guid[33] = {};
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), guid, sizeof guid);
        info.guid = guid;
        list.push_back(std::move(info));
    }
    return list;
}

}  // namespace platform
