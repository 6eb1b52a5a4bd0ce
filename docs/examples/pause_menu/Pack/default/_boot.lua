-- Pause menu: a HUD bar with a pause icon, a pointer that changes over it, and a pause menu of
-- three texts the player clicks: Save, Load and Resume. A walker walks across the room; the
-- player (played here by the script) points at the icon, clicks it, saves from the menu and loads
-- the save. The menu stops the game's clock (SetTimeScale(0)), and a save keeps no time scale:
-- the clock is the engine's, so the game loaded from the paused menu would stand still if this
-- boot script, run again by the load with the global "loaded" true, did not set it going. The
-- commands that make its data and run it are in docs/authors-guide.md ("A pause menu").

-- A load from the paused menu keeps the engine's clock stopped: the restored game starts it.
SetTimeScale(1)

local scene = "pause_menu.scene"
SceneCreate(scene)
SceneOpen(scene, "")

-- Class sets made in the cache outlive a restore once their keys are set: made once.
if not ResourceExists("pause_walker.prop") then
    Create("pause_walker.prop", false, true)
    PropertyAddGlobal("pause_walker.prop", "module_renderable.prop")
    PropertyAddGlobal("pause_walker.prop", "module_path_to.prop")
    PropertySet("pause_walker.prop", "D3D Mesh", "walker.d3dmesh")
    -- The pause icon: drawn over the room (no depth test, a later layer), picked by the mouse
    -- through a selection box of the quad's size (0.08 by 0.04), and rolled over.
    Create("pause_icon.prop", false, true)
    PropertyAddGlobal("pause_icon.prop", "module_renderable.prop")
    PropertyAddGlobal("pause_icon.prop", "module_selectable.prop")
    PropertyAddGlobal("pause_icon.prop", "module_rollover.prop")
    PropertySet("pause_icon.prop", "D3D Mesh", "pause_icon.d3dmesh")
    PropertySet("pause_icon.prop", "Render Depth Test", false)
    PropertySet("pause_icon.prop", "Render Layer", 10)
    PropertySet("pause_icon.prop", "Extents Min", {x = -0.04, y = -0.02, z = -0.01})
    PropertySet("pause_icon.prop", "Extents Max", {x = 0.04, y = 0.02, z = 0.01})
end

-- The depth argument of AgentSetWorldPosFromScreenPos that puts a point distance units before
-- the camera, wherever the camera stands and however it is turned (not square to the z axis).
local function DepthBefore(camera, distance)
    local eye = AgentGetWorldPos(camera)
    local ahead = AgentGetForwardVec(camera, true)
    return (distance + eye.x * ahead.x + eye.y * ahead.y + eye.z * ahead.z) / ahead.z
end

-- Puts an agent at a place of the picture, half a unit before the camera, facing it, and hangs it
-- on the camera so that it keeps that place when the camera moves.
local function PinToScreen(agent, camera, place)
    AgentSetWorldRot(agent, AgentGetWorldRot(camera))
    AgentSetWorldPosFromScreenPos(agent, place, DepthBefore(camera, 0.5))
    AgentAttach(agent, camera)
end

-- The box of a one-line text that is left-justified (its anchor at its left end) and not aligned
-- vertically (its line centred on the anchor), as fractions of the picture from its top left.
-- Its measures are in font pixels of the reference screen, whose height is the picture's.
local function TextBox(text)
    local picture = RenderGetScreenResolution()
    local reference = AgentGetProperty(text, "Text Reference Screen Size")
    local scale = AgentGetProperty(text, "Text Scale")
    local high = TextGetLineHeight(text) * scale / reference.y
    local wide = TextGetWidth(text) * scale / reference.y * picture.y / picture.x
    local at = AgentGetScreenPos(text)
    return {left = at.x, top = at.y - high / 2, right = at.x + wide, bottom = at.y + high / 2}
end

local function Inside(box, x, y)
    return x >= box.left and x <= box.right and y >= box.top and y <= box.bottom
end

-- The pointer: the game's own, which roll-over needs; another picture over the pause icon.
CursorSetTexture("pointer.d3dtx")
CursorHide(false)
function OnRolledOn(agent)
    CursorSetTexture("hover.d3dtx")
    print("Pause menu: the pointer is over " .. AgentGetName(agent) .. "; it shows the hover cursor")
end
function OnRolledOff(agent)
    CursorSetTexture("pointer.d3dtx")
end
RolloverSetRolledOnCallback("OnRolledOn")
RolloverSetRolledOffCallback("OnRolledOff")

-- The menu: its texts show while it is open, and the clock stands.
local menu = {
    {name = "Menu Save", label = "Save"},
    {name = "Menu Load", label = "Load"},
    {name = "Menu Resume", label = "Resume"},
}
local menuOpen = false

local function ShowMenu(open)
    menuOpen = open
    for _, item in ipairs(menu) do
        TextSet(item.name, open and item.label or "")
    end
    SetTimeScale(open and 0 or 1)
end

function menu.Save()
    print("Pause menu: saved as " .. tostring(SaveGame("pause_menu")))
end
function menu.Load()
    LoadGame("pause_menu")
end
function menu.Resume()
    ShowMenu(false)
end

-- One left click: on a menu text while the menu is open, else on the pause icon.
function OnClick(event)
    if menuOpen then
        for _, item in ipairs(menu) do
            if Inside(TextBox(item.name), event.x, event.y) then
                menu[item.label]()
                return
            end
        end
    elseif AgentAtCursorPos() == AgentFind("Pause Icon") then
        ShowMenu(true)
    end
end
-- A restore lets go of the input maps: the map is made at every start.
Create("pause_menu.imap", false, true)
InputMapperAddEvent("pause_menu.imap", 768, 0, "OnClick")
InputMapperActivate("pause_menu.imap")

-- The player, played by the script: the pointer to a place of the picture, and a click there.
local function ClickAt(place)
    CursorSetPos(place)
    Yield()
    InputMapperQueueEvent(768, 0)
    InputMapperQueueEvent(768, 1)
    Yield()
    Yield()
end

local function MiddleOf(box)
    return {x = (box.left + box.right) / 2, y = (box.top + box.bottom) / 2}
end

ThreadStart(function()
    while not SceneIsActive(scene) do
        Yield()
    end
    SceneSetWalkBoxes(scene, "pause_floor.wbox")
    local camera = AgentCreate("Camera", "module_camera.prop", {x = 2.5, y = 1, z = -4}, {x = 0, y = 0, z = 0}, scene)
    CameraActivate(camera)
    AgentCreate("Lamp", "lamp.prop", {x = 2.5, y = 2.5, z = -1}, {x = 0, y = 0, z = 0}, scene)
    -- The HUD's own light: an ambient light of a lighting group only the HUD is in, so the icon
    -- shows its picture's own colours wherever the room's lamps stand.
    local hudLight = AgentCreate("HUD Light", "module_light.prop", {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, scene)
    AgentSetProperty(hudLight, "Light Type", 2)
    LightAddGroup(hudLight, "hud")
    LightRemoveGroup(hudLight, "default")
    -- Not transient: a save keeps where the walker stands.
    local walker = AgentCreate("Walker", "pause_walker.prop", {x = 1, y = 0, z = 1}, {x = 0, y = 0, z = 0}, scene, false, false)
    local icon = AgentCreate("Pause Icon", "pause_icon.prop", {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, scene)
    for _, item in ipairs(menu) do
        AgentCreate(item.name, "module_text.prop", {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, scene)
    end
    -- The agents are set up (their mesh and text objects, a restored walker put back) a frame on.
    Yield()
    ShaderSetLightGroup(icon, "hud")
    PinToScreen(icon, camera, {x = 0.08, y = 0.07})
    for n, item in ipairs(menu) do
        TextSetFont(item.name, "menu.font")
        AgentSetProperty(item.name, "Text Alignment Horizontal", "Left Justified")
        PinToScreen(AgentFind(item.name), camera, {x = 0.1, y = 0.25 + 0.1 * n})
    end
    PathAgentTo(walker, {x = 4.5, y = 0, z = 1})

    if loaded then
        -- The restored game runs: 60 frames on, its clock has counted, a sleep has ended and the
        -- walker has walked on from where the save left it.
        local clock = GetTotalTime()
        local from = AgentGetWorldPos(walker).x
        local slept = false
        ThreadStart(function()
            Sleep(0.05)
            slept = true
        end)
        for frame = 1, 60 do
            Yield()
        end
        print(string.format("Pause menu: restored; 60 frames on, the clock ran: %s, a sleep ended: %s, the walker walked on: %s",
                            tostring(GetTotalTime() > clock), tostring(slept), tostring(AgentGetWorldPos(walker).x > from + 0.01)))
        EngineQuit()
        return
    end

    for frame = 1, 20 do
        Yield()
    end
    -- Over the icon the pointer changes; a click there opens the menu and stops the clock.
    ClickAt(AgentGetScreenPos(icon))
    Yield()
    local clock, at = GetTotalTime(), AgentGetWorldPos(walker).x
    for frame = 1, 10 do
        Yield()
    end
    print(string.format("Pause menu: the menu is open; in 10 frames the clock ran %.2f s and the walker stood still: %s",
                        GetTotalTime() - clock, tostring(AgentGetWorldPos(walker).x == at)))
    ClickAt(MiddleOf(TextBox("Menu Save")))
    -- A picture of the open menu, and where its Load text lies in it.
    local load = TextBox("Menu Load")
    ScreenShot(FileGetUserDirectory() .. "pause_menu.png")
    Yield()
    print(string.format("Pause menu: a picture is kept; Load lies at %.3f %.3f %.3f %.3f", load.left, load.top,
                        load.right, load.bottom))
    ClickAt(MiddleOf(load))
end)
