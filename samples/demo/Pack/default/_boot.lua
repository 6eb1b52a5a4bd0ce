-- The demo game's boot script: greets, reads a preference, looks at one of its textures, runs the
-- demo's steps (one script file each, beside this one), then lets a script thread run over a few
-- frames. The game keeps its progress in a run-time property set: the thread moves the crate and
-- saves the game, moves on a chapter, moves the crate again and loads the save, and the restored
-- run says what came back.
local state = SaveLoadGetRuntimeProperties("demo_state.prop")
if loaded then
    print("Demo: restored from the save game at chapter " .. tostring(state["Demo Chapter"]))
    -- The scene comes back as the script opens it again, and the crate where the save found it.
    function DemoSceneRestored()
        local at = AgentGetPos("Crate")
        print(string.format("Demo: the restored crate stands at %g, %g, %g", at.x, at.y, at.z))
        EngineQuit()
    end
    SceneOpen("demo.scene", "DemoSceneRestored")
    return
end

print("Demo: the boot script is running")
local prefs = GetPreferences()
local windowed = PropertyGet("prefs.prop", "Windowed")
print("Demo: preference \"Windowed\" is " .. tostring(windowed))
if windowed ~= prefs["Windowed"] then
    print("Demo: the preference reads differently through GetPreferences")
end
-- Who speaks the demo's lines: the dialogs find the agent of each line's actor in this map.
PropertyCreate(prefs, "Actor to Agent Map", "String", "demo.aam")
print("Demo: texture \"demo_checker.d3dtx\" is mip-mapped: " .. tostring(TextureGetMipMapping("demo_checker.d3dtx")))

-- Steps that take game time run as timed steps: the save waits until none is running, since
-- loading the save ends every script thread.
DemoStepsRunning = 0

function DemoTimedStep(step)
    DemoStepsRunning = DemoStepsRunning + 1
    ThreadStart(function()
        step()
        DemoStepsRunning = DemoStepsRunning - 1
    end)
end

-- An agent that another step makes: the step waits for it to exist (finding an agent that is not
-- there yet is an error a game should not make).
function DemoWaitForAgent(name)
    while not AgentExists(name) do
        Yield()
    end
    return AgentFind(name)
end

-- Screenshots are the player's files: they go into the user-data folder, not into the game's.
function DemoShot(name)
    ScreenShot(FileGetUserDirectory() .. name)
end

dofile("demo_properties.lua")
dofile("demo_localization.lua")
dofile("demo_zipped.lua")
dofile("demo_dictionary.lua")
dofile("demo_input.lua")

dofile("demo_notes.lua")
dofile("demo_containers.lua")
dofile("demo_sound.lua")
dofile("demo_identity.lua")
dofile("demo_language.lua")
dofile("demo_subtitles.lua")
dofile("demo_meshes.lua")
dofile("demo_effects.lua")
dofile("demo_screens.lua")
dofile("demo_scene.lua")
dofile("demo_agents.lua")
dofile("demo_aftereffects.lua")
dofile("demo_focus.lua")
dofile("demo_objects.lua")
dofile("demo_text.lua")
dofile("demo_movie.lua")
dofile("demo_walkboxes.lua")
dofile("demo_animation.lua")
dofile("demo_lipsync.lua")
dofile("demo_speech.lua")
dofile("demo_style.lua")
dofile("demo_doorway.lua")
dofile("demo_cursor.lua")
dofile("demo_shaders.lua")
dofile("demo_walker.lua")
dofile("demo_navcam.lua")
dofile("demo_rules.lua")
dofile("demo_physics.lua")
dofile("demo_descriptions.lua")
dofile("demo_scripted_dialog.lua")
dofile("demo_graph.lua")
dofile("demo_greetings.lua")
dofile("demo_second_language.lua")
print("Demo: dialog resource loaded: " .. tostring(Load("demo.dlg") ~= nil))

-- Open localizations are kept in the preferences; the demo starts each run with none open.
LocalizationClearAll()
local uncutBefore = LocalizationGetEnabled("uncut")
LocalizationSetEnabled("uncut", true)
print("Demo: localization \"uncut\" enabled before: " .. tostring(uncutBefore) .. ", after: " ..
      tostring(LocalizationGetEnabled("uncut")) .. "; open: " .. table.concat(LocalizationGetAll(), ", "))

PropertyCreate(state, "Demo Chapter", "int")
state["Demo Chapter"] = 2

ThreadStart(function()
    for frame = 1, 3 do
        Yield()
    end
    print("Demo: a script thread ran for three frames")
    while not DemoMovieEnded or DemoStepsRunning > 0 do
        Yield()
    end
    AgentSetPos("Crate", {x = 3, y = 0, z = 7})
    local saved = SaveGame("demo")
    state["Demo Chapter"] = 3
    AgentSetPos("Crate", {x = 0.5, y = 0, z = 2})
    print("Demo: saved as " .. tostring(saved) .. "; now at chapter " .. tostring(state["Demo Chapter"]))
    LoadGame(saved)
end)
