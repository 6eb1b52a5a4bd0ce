-- A doorway: the scene's "Doorway" agent is a trigger zone. Once the scene is open the crate is
-- carried through it and back; the trigger calls CrateEnteredDoorway and CrateExitedDoorway (the
-- names it makes from the two agents' names).
local inside = nil

function CrateEnteredDoorway()
    inside = true
    print("Demo: the crate entered the doorway")
end

function CrateExitedDoorway()
    inside = false
    print("Demo: the crate left the doorway")
end

ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    -- The crate's own walk to the back of the room goes first.
    for frame = 1, 3 do
        Yield()
    end
    local home = AgentGetPos("Crate")
    AgentSetPos("Crate", AgentGetPos("Doorway"))
    for frame = 1, 10 do
        if inside then
            break
        end
        Yield()
    end
    AgentSetPos("Crate", home)
    for frame = 1, 10 do
        if inside == false then
            break
        end
        Yield()
    end
end)
