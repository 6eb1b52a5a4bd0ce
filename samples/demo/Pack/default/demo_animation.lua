-- An animation on an agent: once the scene is open, an actor joins it and plays "demo_wave.anm"
-- looping; its one value drives the actor's "Demo Wave" key, and for ten frames the demo says
-- what the key reads and where the animation's clock stands; then a chore plays on the actor.
DemoTimedStep(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    local actor = AgentCreate("Demo Actor", "demo_actor.prop")
    -- The guide, who speaks the demo's lines, joins with the actor.
    AgentCreate("Guide", "module_null.prop", {x = -1, y = 0, z = 4}, {x = 0, y = 0, z = 0}, "demo.scene")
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
    -- Then "demo_wave.chore" plays on the actor over the looping animation, and on the guide; for
    -- four frames the demo says where the chore's clock stands and what the actor's key reads, and
    -- a second thread plays the chore again and waits for its end. The chore's controller goes with
    -- its end, and a frame may take a fifth of a second: it plays at a quarter of its speed while it
    -- is read, so that it is still there for every reading however slow the frames.
    local chore = ChorePlay("demo_wave.chore")
    ControllerSetTimeScale(chore, 0.25)
    repeat
        Yield()
    until ControllerGetTime(chore) > 0
    for frame = 1, 4 do
        Yield()
        print(string.format("Demo: chore \"demo_wave.chore\" at %.3f s, \"Demo Wave\" is %.3f",
                            ControllerGetTime(chore), actor.mProps["Demo Wave"]))
    end
    ControllerStop(chore)
    DemoTimedStep(function()
        ChorePlayAndWait("demo_wave.chore")
        print("Demo: the chore ended")
    end)
end)
