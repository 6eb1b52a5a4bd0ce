-- Agents moved by script: once the scene is open, the crate steps to the back of the room and
-- turns to face the camera, and the demo says where it stands and where it is drawn.
ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    AgentSetPos("Crate", {x = 0, y = 0, z = 5})
    AgentFacePos("Crate", AgentGetWorldPos("Camera"))
    AgentIncYRot("Crate", 45)
    local at = AgentGetWorldPos("Crate")
    print(string.format("Demo: the camera is %s; the crate stands at %g, %g, %g",
                        AgentGetName(SceneGetCamera("demo.scene")), at.x, at.y, at.z))
    -- Then it is lifted onto the camera's line of sight through the middle of the picture, at
    -- its own depth, and the demo says where it is drawn and what it is made from.
    AgentSetWorldPosFromScreenPos("Crate", {x = 0.5, y = 0.5}, at.z)
    local drawn = AgentGetScreenPos("Crate")
    print(string.format("Demo: the crate is drawn at %.2f, %.2f", drawn.x, drawn.y))
    local classes = {}
    for i, set in ipairs({AgentGetClassProperties("Crate")}) do
        classes[i] = ResourceGetName(set)
    end
    print("Demo: the crate is made from " .. table.concat(classes, ", "))
    -- The crate's mesh render object follows its keys: forced into the alpha pass, it blends.
    local before = AgentHasAlphaBlendedTexture("Crate")
    AgentSetProperty("Crate", "Render Force As Alpha", true)
    Yield()
    print("Demo: the crate blends: " .. tostring(before) .. " before it is forced into the alpha pass, " ..
          tostring(AgentHasAlphaBlendedTexture("Crate")) .. " after")
    AgentSetProperty("Crate", "Render Force As Alpha", false)
end)
