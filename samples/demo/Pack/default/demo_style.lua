-- Style idles: the actor's style module watches its style keys for its whole life (asked for
-- before the actor is made). Once the actor stands in the scene, its style guide "demo.style" and
-- the mood "calm" start the "Calm" class's idle, "demo_calm.anm", fading in over half a second;
-- forty readings, a little game time apart, say how strongly it plays.
StyleIdleUsePersistentBehavior()
DemoTimedStep(function()
    local actor = DemoWaitForAgent("Demo Actor")
    -- The module is made when the actor is set up, at the next frame.
    Yield()
    AgentSetProperty(actor, "Style Guide", "demo")
    AgentSetProperty(actor, "Style Idles On", true)
    AgentSetProperty(actor, "Style Idle", "calm")
    for reading = 1, 40 do
        Sleep(0.015)
        local idle = ControllerFind("demo_calm.anm")
        local shown = 0
        if idle ~= nil then
            shown = ControllerGetContribution(idle)
        end
        print(string.format("Demo: style idle at %.3f", shown))
    end
end)
