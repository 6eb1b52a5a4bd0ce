#pragma once
// A controller made by SDL's virtual joystick driver, so that tests need no hardware. It holds a
// handle of its own (SDL shares it with whoever else opens the device), so its controls can be
// set whether or not the code under test has the device open. Needs the controller system up.

#include "input/ControllerSystem.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

class VirtualController {
public:
    VirtualController() = default;
    ~VirtualController() { Detach(); }
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    // Attaches a device and returns its enumeration entry (index -1 on failure).
    platform::ControllerInfo Attach(SDL_JoystickType type, int axes, int buttons, int hats, const char* name)
    {
        Detach();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = static_cast<Uint16>(type);
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        if (index < 0)
            return {};
        mInstance = SDL_JoystickGetDeviceInstanceID(index);
        if (SDL_IsGameController(index))
            mPad = SDL_GameControllerOpen(index);
        mJoystick = SDL_JoystickOpen(index);
        EXPECT_NE(mJoystick, nullptr) << SDL_GetError();
        // Triggers rest at their stop, as a real pad's do (virtual axes start in the middle).
        if (mPad) {
            SetPadAxis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
            SetPadAxis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        }
        for (const platform::ControllerInfo& info : platform::ControllerSystem::Enumerate())
            if (info.index == index)
                return info;
        ADD_FAILURE() << "the attached device is not enumerated";
        return {};
    }

    // Unplugs it.
    void Detach()
    {
        if (mPad)
            SDL_GameControllerClose(mPad);
        if (mJoystick)
            SDL_JoystickClose(mJoystick);
        mPad = nullptr;
        mJoystick = nullptr;
        for (int i = 0; mInstance >= 0 && i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == mInstance) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
        mInstance = -1;
    }

    SDL_Joystick* Joystick() const { return mJoystick; }
    SDL_GameController* Pad() const { return mPad; }

    // Raw controls, in the device's own numbering.
    void SetAxis(int axis, int16_t v) { SDL_JoystickSetVirtualAxis(mJoystick, axis, v); }
    void SetButton(int button, bool down) { SDL_JoystickSetVirtualButton(mJoystick, button, down); }
    void SetHat(int hat, Uint8 value) { SDL_JoystickSetVirtualHat(mJoystick, hat, value); }

    // Pad controls, through whatever virtual input the pad mapping binds them to.
    void SetPadButton(SDL_GameControllerButton b, bool down)
    {
        ASSERT_NE(mPad, nullptr);
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForButton(mPad, b);
        if (bind.bindType == SDL_CONTROLLER_BINDTYPE_BUTTON) {
            SetButton(bind.value.button, down);
        } else if (bind.bindType == SDL_CONTROLLER_BINDTYPE_HAT) {
            Uint8 hat = SDL_JoystickGetHat(mJoystick, bind.value.hat.hat);
            hat = down ? (hat | bind.value.hat.hat_mask) : (hat & ~bind.value.hat.hat_mask);
            SetHat(bind.value.hat.hat, hat);
        } else {
            ADD_FAILURE() << "pad button " << b << " is not bound";
        }
    }
    void SetPadAxis(SDL_GameControllerAxis a, int16_t v)
    {
        ASSERT_NE(mPad, nullptr);
        const SDL_GameControllerButtonBind bind = SDL_GameControllerGetBindForAxis(mPad, a);
        ASSERT_EQ(bind.bindType, SDL_CONTROLLER_BINDTYPE_AXIS) << "pad axis " << a;
        SetAxis(bind.value.axis, v);
    }
    // The pad's hat as up/down/left/right switches.
    void SetPadHat(bool up, bool down, bool left, bool right)
    {
        SetPadButton(SDL_CONTROLLER_BUTTON_DPAD_UP, up);
        SetPadButton(SDL_CONTROLLER_BUTTON_DPAD_DOWN, down);
        SetPadButton(SDL_CONTROLLER_BUTTON_DPAD_LEFT, left);
        SetPadButton(SDL_CONTROLLER_BUTTON_DPAD_RIGHT, right);
    }

private:
    SDL_JoystickID mInstance = -1;
    SDL_Joystick* mJoystick = nullptr;
    SDL_GameController* mPad = nullptr;
};
