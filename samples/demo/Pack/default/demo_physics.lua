-- Scripted movement: once the doorway is done with the crate, the crate is thrown to (2, 0, 2) in
-- 0.3 s under gravity, and a done callback says where it came to rest.
local landed = false

function DemoCrateStoppedMoving(name)
    local at = AgentGetPos(name)
    print(string.format("Demo: %s stopped moving at %.2f %.2f %.2f", name, at.x, at.y, at.z))
    landed = true
end

DemoTimedStep(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    -- The doorway carries the crate through it and back within its first 25 frames.
    for frame = 1, 30 do
        Yield()
    end
    PhysicsSetDoneMovingCallback("DemoCrateStoppedMoving")
    PhysicsMoveAgentToByTime("Crate", {x = 2, y = 0, z = 2}, 0.3, true, true)
    while not landed do
        Yield()
    end
end)
