-- The demo's subtitle step: installs the four subtitle callbacks, each printing its event with the
-- line's text. A line fires them once a chore speaks it.
function DemoSubtitleCreated(id) print("Demo: subtitle " .. id .. " shows \"" .. SubtitleGetText(id) .. "\"") end
function DemoSubtitleDestroyed(id) print("Demo: subtitle " .. id .. " goes: \"" .. SubtitleGetText(id) .. "\"") end
function DemoSequenceBegun(id) print("Demo: a sequence of lines begins with \"" .. SubtitleGetText(id) .. "\"") end
function DemoSequenceEnded(id) print("Demo: a sequence of lines ends with \"" .. SubtitleGetText(id) .. "\"") end
SubtitleSetCreateCallback("DemoSubtitleCreated")
SubtitleSetDestroyCallback("DemoSubtitleDestroyed")
SubtitleSetBeginSequenceCallback("DemoSequenceBegun")
SubtitleSetEndSequenceCallback("DemoSequenceEnded")
print("Demo: subtitle callbacks installed; no line plays yet, so line 1 says \"" .. SubtitleGetText(1) ..
      "\" and lasts " .. SubtitleGetLength(1) .. " seconds")
