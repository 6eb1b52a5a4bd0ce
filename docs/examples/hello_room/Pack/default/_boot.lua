-- Hello room: the smallest game that has a room. The boot script writes an empty scene, opens it,
-- puts a camera and a sign in it, and a thread says hello once the room is open.
-- Run it from the checkout (the module property files come from the resource writer):
--     build/release/tools/zarnres/zarnres docs/examples/hello_room/Pack/default module-defaults
--     build/release/apps/zarn/zarn --headless --frames 30 docs/examples/hello_room

function HelloRoomOpened()
    print("Hello, room: " .. table.concat(SceneGetAgentNames("hello_room.scene"), ", "))
end

if not SceneCreate("hello_room.scene") then
    print("Hello, room: the scene could not be written")
    return
end
SceneOpen("hello_room.scene", "HelloRoomOpened")

-- A thread waits a frame at a time (Yield) until the scene is open, then adds a camera.
ThreadStart(function()
    while not SceneIsActive("hello_room.scene") do
        Yield()
    end
    AgentCreate("Hello Camera", "module_camera.prop", {x = 0, y = 1, z = -5}, {x = 0, y = 0, z = 0}, "hello_room.scene")
    print("Hello, room: the camera stands at " .. tostring(AgentGetWorldPos("Hello Camera").z))
end)
