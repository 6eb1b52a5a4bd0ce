-- A chore that holds a sound and a voiced line: once the actor stands in the scene,
-- "demo_speech.chore" rings the bell and the actor says line 3, whose subtitle the subtitle step's
-- callback prints. The thread waits for the chore to end.
DemoTimedStep(function()
    local actor = AgentFind("Demo Actor")
    while actor == nil do
        Yield()
        actor = AgentFind("Demo Actor")
    end
    for frame = 1, 20 do
        Yield()
    end
    local speech = ChorePlay("demo_speech.chore")
    print("Demo: the speaking chore plays: " .. tostring(speech ~= nil))
    if speech ~= nil then
        ControllerWait(speech)
    end
    print("Demo: the speaking chore ended")
end)
