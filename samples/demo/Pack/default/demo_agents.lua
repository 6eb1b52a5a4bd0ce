-- Agents moved by script: once the scene is open, the crate steps to the back of the room and
-- turns to face the camera, and the demo says where it stands.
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
end)
