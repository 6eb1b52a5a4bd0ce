-- A chore that holds a sound and a voiced line: once the actor stands in the scene,
-- "demo_speech.chore" rings the bell and the actor says line 3, whose subtitle the subtitle step's
-- callback prints. The line's lip sync opens the actor's mouth on "AA": while the chore plays, the
-- thread notes how strongly "demo_aa.anm" shows at most, and says so once the chore has ended.
-- A controller is gone once its chore has ended, so the step waits for the end (ControllerWait)
-- rather than asking a controller that may no longer be there.
DemoTimedStep(function()
    DemoWaitForAgent("Demo Actor")
    for frame = 1, 20 do
        Yield()
    end
    -- The lip-sync step's chore ends first: a second chore bound to the actor's "Phoneme" makes the
    -- key it holds play again.
    local talk = ControllerFind("demo_talk.chore")
    if talk ~= nil then
        ControllerWait(talk)
    end
    local speech = ChorePlay("demo_speech.chore")
    print("Demo: the speaking chore plays: " .. tostring(speech ~= nil))
    local ended = speech == nil
    if speech ~= nil then
        ThreadStart(function()
            ControllerWait(speech)
            ended = true
        end)
    end
    local peak = 0
    while not ended do
        local mouth = ControllerFind("demo_aa.anm")
        if mouth ~= nil then
            peak = math.max(peak, ControllerGetContribution(mouth))
        end
        Yield()
    end
    print(string.format("Demo: the speaking chore's line shows \"AA\" at most at %.3f", peak))
    print("Demo: the speaking chore ended")
end)
