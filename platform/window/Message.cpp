/*
 * Maps each message id to its enumerator's spelling through one switch, keeping no state.
 */
#include "window/Message.h"

namespace platform {

// The result is a string literal: it stays valid for the whole run, and the caller must not free
// it.
const char* MessageName(MessageId id)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point
    // here when an id is added to MessageId. A new id needs its own line, or it is printed as a
    // question mark.
    switch (id) {
    case MessageId::None: return "None";
    case MessageId::Create: return "Create";
    case MessageId::Destroy: return "Destroy";
    case MessageId::Close: return "Close";
    case MessageId::Size: return "Size";
    case MessageId::Move: return "Move";
    case MessageId::ExitSizeMove: return "ExitSizeMove";
    case MessageId::Activate: return "Activate";
    case MessageId::ActivateApp: return "ActivateApp";
    case MessageId::KeyDown: return "KeyDown";
    case MessageId::KeyUp: return "KeyUp";
    case MessageId::SysKeyDown: return "SysKeyDown";
    case MessageId::SysKeyUp: return "SysKeyUp";
    case MessageId::Char: return "Char";
    case MessageId::MouseMove: return "MouseMove";
    case MessageId::LButtonDown: return "LButtonDown";
    case MessageId::LButtonUp: return "LButtonUp";
    case MessageId::LButtonDblClk: return "LButtonDblClk";
    case MessageId::RButtonDown: return "RButtonDown";
    case MessageId::RButtonUp: return "RButtonUp";
    case MessageId::RButtonDblClk: return "RButtonDblClk";
    case MessageId::MButtonDown: return "MButtonDown";
    case MessageId::MButtonUp: return "MButtonUp";
    case MessageId::MButtonDblClk: return "MButtonDblClk";
    case MessageId::XButtonDown: return "XButtonDown";
    case MessageId::XButtonUp: return "XButtonUp";
    case MessageId::XButtonDblClk: return "XButtonDblClk";
    case MessageId::MouseWheel: return "MouseWheel";
    case MessageId::MouseLeave: return "MouseLeave";
    case MessageId::CaptureChanged: return "CaptureChanged";
    case MessageId::PowerBroadcast: return "PowerBroadcast";
    case MessageId::DeviceChange: return "DeviceChange";
    case MessageId::StyleChanged: return "StyleChanged";
    case MessageId::Quit: return "Quit";
    }
    // Reached for a number cast to MessageId that matches no enumerator; the result is never null,
    // so it can go straight into a log line.
    return "?";
}

}  // namespace platform
