-- The demo game's boot script: greets, reads a preference, looks at one of its textures, then lets
-- a script thread run over a few frames before it ends the run.
print("Demo: the boot script is running")
local prefs = GetPreferences()
print("Demo: preference \"Windowed\" is " .. tostring(prefs["Windowed"]))
print("Demo: texture \"demo_checker.d3dtx\" is mip-mapped: " .. tostring(TextureGetMipMapping("demo_checker.d3dtx")))

ThreadStart(function()
    for frame = 1, 3 do
        Yield()
    end
    print("Demo: a script thread ran for three frames")
    EngineQuit()
end)
