-- Lip sync: once the actor stands in the scene, "demo_talk.chore" sets its "Phoneme" key to "MM",
-- and the actor's lip-sync module shows "demo_mm.anm" along the key's rise, hold and fall (held
-- longer than the longest frame, so that a slow frame does not step over it). Forty readings, a
-- little game time apart, say how strongly the mouth shape shows. The actor speaks a few frames
-- after it arrives, once the scene's first long frames have passed.
DemoTimedStep(function()
    local actor = DemoWaitForAgent("Demo Actor")
    for frame = 1, 10 do
        Yield()
    end
    ChorePlay("demo_talk.chore")
    for reading = 1, 40 do
        Sleep(0.03)
        local mouth = ControllerFind("demo_mm.anm")
        local shown = 0
        if mouth ~= nil then
            shown = ControllerGetContribution(mouth)
        end
        print(string.format("Demo: lip sync \"MM\" at %.3f", shown))
    end
end)
