-- The demo game's boot script: greets, reads a preference and ends the run.
print("Demo: the boot script is running")
local prefs = GetPreferences()
print("Demo: preference \"Windowed\" is " .. tostring(prefs["Windowed"]))
EngineQuit()
