-- Two paths: a walker, a choice, a save and a restore. The guide asks "Which way, traveller?", the
-- game picks the right path, the walker walks to its end, a sound plays, and the game saves and
-- loads itself back. Loading runs this boot script again with the global "loaded" true: the
-- scene and its agents are made again here, the saved walker goes back where it stood, and the
-- game's own state comes back in its run-time property set. The commands that make its data and
-- run it are in docs/authors-guide.md ("Saving and restoring").

local scene = "two_paths.scene"
-- Kept in every save, and filled from the save when the game is restored.
local state = SaveLoadGetRuntimeProperties("two_paths_state.prop")

SceneCreate(scene)
SceneOpen(scene, "")

-- The walker's class set: drawn with the box the resource writer made, walking with path-to.
-- A set made in the cache only outlives a restore once its keys are set, so it is made once.
if not ResourceExists("two_paths_walker.prop") then
    Create("two_paths_walker.prop", false, true)
    PropertyAddGlobal("two_paths_walker.prop", "module_renderable.prop")
    PropertyAddGlobal("two_paths_walker.prop", "module_path_to.prop")
    PropertySet("two_paths_walker.prop", "D3D Mesh", "walker.d3dmesh")
end

-- The guide's dialog graph speaks english: its texts are empty until that localization is open.
LocalizationSetEnabled("english", true)

function WalkerPosition()
    local at = AgentGetWorldPos("Walker")
    return string.format("%.1f %.1f", at.x, at.z)
end

-- The choice: the graph offers its paths, the game reads them and picks the second.
function ChoosePath()
    local run = DlgRun("demo_paths.dlog")
    while DlgIsRunning(run) and DlgGetNumChoices(run) <= 0 do
        Yield()
    end
    for n = 1, DlgGetNumChoices(run) do
        print("Two paths: choice " .. n .. ": " .. DlgGetChoiceText(run, n))
    end
    local chosen = DlgGetChoiceText(run, 2)
    DlgSelectChoice(run, 2)
    return chosen
end

ThreadStart(function()
    while not SceneIsActive(scene) do
        Yield()
    end
    SceneSetWalkBoxes(scene, "two_paths.wbox")
    local camera = AgentCreate("Camera", "module_camera.prop", {x = 4.5, y = 1, z = -3}, {x = 0, y = 0, z = 0}, scene)
    CameraActivate(camera)
    AgentCreate("Lamp", "lamp.prop", {x = 4, y = 2.5, z = -1}, {x = 0, y = 0, z = 0}, scene)
    -- Not transient (the seventh argument false): a save keeps where the walker stands.
    AgentCreate("Walker", "two_paths_walker.prop", {x = 2.5, y = 0, z = 1}, {x = 0, y = 0, z = 0}, scene, false, false)
    -- A restored walker is put back where it stood once it is set up, a frame after it is made.
    Yield()
    if loaded then
        print("Two paths: restored; the walker took " .. tostring(PropertyGet(state, "Path")) .. " and stands at " ..
              WalkerPosition())
        ScreenShot(FileGetUserDirectory() .. "two_paths.png")
        Yield()
        print("Two paths: a picture is kept in the user-data folder")
        return
    end
    print("Two paths: the walker starts at " .. WalkerPosition())
    local path = ChoosePath()
    PathAgentToAndWait("Walker", {x = 4.5, y = 0, z = 1})
    print("Two paths: the walker took " .. path .. " to " .. WalkerPosition())
    -- The thread goes on once the sound has ended, with the sound's controller.
    local arrival = SoundPlayAndWait("arrive")
    print(string.format("Two paths: the arrival sound played for %.2f s", ControllerGetLength(arrival)))
    PropertyCreate(state, "Path", "String", path)
    print("Two paths: saved as " .. tostring(SaveGame("two_paths")))
    LoadGame("two_paths")
end)
