-- The demo game's boot script: greets, reads a preference, then lets a script thread run over a
-- few frames before it ends the run.
print("Demo: the boot script is running")
local prefs = GetPreferences()
print("Demo: preference \"Windowed\" is " .. tostring(prefs["Windowed"]))

ThreadStart(function()
    for frame = 1, 3 do
        Yield()
    end
    print("Demo: a script thread ran for three frames")
    EngineQuit()
end)
