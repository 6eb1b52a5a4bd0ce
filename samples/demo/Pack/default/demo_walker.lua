-- A walker: once the scene is open, "Demo Walker" joins it with the walk animator's module; it
-- stands with its looping idle, and its shadow companion comes with it.
ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    AgentCreate("Demo Walker", "demo_walker.prop", {x = 1, y = 0, z = 1}, {x = 0, y = 0, z = 0}, "demo.scene")
    local idle = AgentGetWalkAnimatorIdleController("Demo Walker")
    print(string.format("Demo: the walker idles for %g s", idle and ControllerGetLength(idle) or 0))
    print("Demo: the walker's shadow exists: " .. tostring(AgentExists("Demo Walker_shadow")))
end)
