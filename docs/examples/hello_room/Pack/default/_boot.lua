-- Hello room: the smallest game that has a room. The boot script writes an empty scene and opens
-- it; a thread then puts a camera, a lamp, a sign and a line of text in it, says hello once the
-- room is drawn and keeps a picture of it. The commands that make its data and run it are in
-- docs/authors-guide.md ("Hello room").

function HelloRoomOpened()
    print("Hello, room: " .. table.concat(SceneGetAgentNames("hello_room.scene"), ", "))
end

if not SceneCreate("hello_room.scene") then
    print("Hello, room: the scene could not be written")
    return
end
SceneOpen("hello_room.scene", "HelloRoomOpened")

-- The sign's class set, made in the cache only: drawn with the quad the resource writer made
-- (2 wide, 1 high) and pickable through a selection box of the same size.
Create("hello_sign.prop", false, true)
PropertyAddGlobal("hello_sign.prop", "module_renderable.prop")
PropertyAddGlobal("hello_sign.prop", "module_selectable.prop")
PropertySet("hello_sign.prop", "D3D Mesh", "hello_sign.d3dmesh")
PropertySet("hello_sign.prop", "Extents Min", {x = -1, y = -0.5, z = -0.05})
PropertySet("hello_sign.prop", "Extents Max", {x = 1, y = 0.5, z = 0.05})

-- A thread waits a frame at a time (Yield) until the scene is open, then fills the room.
ThreadStart(function()
    while not SceneIsActive("hello_room.scene") do
        Yield()
    end
    local scene = "hello_room.scene"
    -- A camera shows the room only once it is the scene's active camera.
    local camera = AgentCreate("Hello Camera", "module_camera.prop", {x = 0, y = 1, z = -5}, {x = 0, y = 0, z = 0}, scene)
    CameraActivate(camera)
    print("Hello, room: the camera stands at " .. tostring(AgentGetWorldPos(camera).z))
    -- A lamp from the module's defaults reaches 2 units; this one reaches the sign.
    local lamp = AgentCreate("Hello Lamp", "module_light.prop", {x = 0, y = 2, z = -2}, {x = 0, y = 0, z = 0}, scene)
    AgentSetProperty(lamp, "Light Max Distance", 10)
    local sign = AgentCreate("Hello Sign", "hello_sign.prop", {x = 0, y = 1, z = 0}, {x = 0, y = 0, z = 0}, scene)
    local text = AgentCreate("Hello Text", "module_text.prop", {x = 0, y = 2, z = 0}, {x = 0, y = 0, z = 0}, scene)
    -- The text object comes with the agent's set-up at the next frame.
    Yield()
    TextSetFont(text, "hello.font")
    TextSet(text, "Hello, room")
    Yield()
    print("Hello, room: the sign is on screen: " .. tostring(AgentIsOnScreen(sign)))
    print("Hello, room: at the centre of the screen: " .. AgentGetName(AgentAtScreenPos({x = 0.5, y = 0.5})))
    ScreenShot(FileGetUserDirectory() .. "hello_room.png")
    Yield()
    print("Hello, room: a picture is kept in the user-data folder")
end)
