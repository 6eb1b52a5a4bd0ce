-- A walker: once the scene is open, "Demo Walker" joins it with the walk animator's and path-to
-- modules; it stands with its looping idle, and its shadow companion comes with it. Then it walks
-- across the floor at four times its walk's speed, saying where it is each frame, and tries a walk
-- towards the island, which the floor does not reach.
DemoTimedStep(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    AgentCreate("Demo Walker", "demo_walker.prop", {x = 1, y = 0, z = 1}, {x = 0, y = 0, z = 0}, "demo.scene")
    local idle = AgentGetWalkAnimatorIdleController("Demo Walker")
    print(string.format("Demo: the walker idles for %g s", idle and ControllerGetLength(idle) or 0))
    print("Demo: the walker's shadow exists: " .. tostring(AgentExists("Demo Walker_shadow")))

    PathAgentSetSpeedScale("Demo Walker", 4)
    ThreadStart(function()
        Yield()
        while PathAgentIsPathing("Demo Walker") do
            local at = AgentGetWorldPos("Demo Walker")
            print(string.format("Demo: walker at %.2f %.2f", at.x, at.z))
            Yield()
        end
    end)
    PathAgentToAndWait("Demo Walker", {x = 3, y = 0, z = 1})
    local at = AgentGetWorldPos("Demo Walker")
    print(string.format("Demo: walker arrived at %.2f %.2f", at.x, at.z))
    PathAgentTo("Demo Walker", {x = 7, y = 0, z = 1})
    print("Demo: the island walk reaches its target: " .. tostring(PathAgentDoesPathReachDestination("Demo Walker")))
    PathAgentStop("Demo Walker")
end)
