#pragma once
// Messages the engine must show a person (fatal start-up errors, refusals). They always go to
// standard error and to the hook the engine sets (its console), and appear as a dialog when a
// display exists. Nothing waits on a display that is not there.

#include <functional>
#include <string_view>

namespace os {

enum class MessageBoxKind : uint8_t { Error, Warning, Information };

using MessageBoxHook = std::function<void(std::string_view caption, std::string_view text)>;
// An empty hook removes it.
void SetMessageBoxHook(MessageBoxHook hook);

// Whether a dialog can be shown: a display is named, and the video driver is not a headless one.
bool HasDisplay();

// True when the dialog was shown (and closed by the person); false when only written out.
bool ShowMessageBox(std::string_view caption, std::string_view text, MessageBoxKind kind);

}  // namespace os
