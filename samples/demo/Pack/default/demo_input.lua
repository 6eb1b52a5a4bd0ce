-- The demo's input map, made in the cache: a press of the left mouse button calls DemoOnClick.
-- One press is queued here; while the map is active a click in the window reaches the same
-- function.
function DemoOnClick(event)
    local what = event.type == 0 and "pressed" or "released"
    print(string.format("Demo: the input map answered %s %s at %.2f, %.2f", InputGetInputCodeName(event.code),
                        what, event.x, event.y))
end

Create("demo_input.imap", false, true)
InputMapperAddEvent("demo_input.imap", 768, 0, "DemoOnClick")
InputMapperActivate("demo_input.imap")
InputMapperQueueEvent(768, 0)
