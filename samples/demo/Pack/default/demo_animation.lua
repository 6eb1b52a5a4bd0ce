-- An animation on an agent: once the scene is open, an actor joins it and plays "demo_wave.anm"
-- looping; its one value drives the actor's "Demo Wave" key, and for ten frames the demo says
-- what the key reads and where the animation's clock stands.
ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    local actor = AgentCreate("Demo Actor", "demo_actor.prop")
    local wave = PlayAnimationLooping(actor, "demo_wave.anm")
    -- The clock starts moving in the frame after the one that starts it, and the key follows the
    -- mixed value a frame later.
    repeat
        Yield()
    until ControllerGetTime(wave) > 0
    for frame = 1, 10 do
        Yield()
        print(string.format("Demo: \"Demo Wave\" is %.3f at %.3f s", actor.mProps["Demo Wave"],
                            ControllerGetTime(wave)))
    end
end)
