-- A dialog graph played through by a script: demo_paths.dlog asks which way, and once it offers
-- its paths the step reads them, takes the second and waits for the graph's answer to end the run.
-- The graph's lines are english and french: english is opened once the boot script has cleared
-- the open localizations.
DemoTimedStep(function()
    Yield()
    LocalizationSetEnabled("english", true)
    local run = DlgRun("demo_paths.dlog")
    if run == -1 then
        print("Demo: the graph did not start")
        DemoGraphEnded = true
        return
    end
    while DlgIsRunning(run) and DlgGetNumChoices(run) <= 0 do
        Yield()
    end
    for n = 1, DlgGetNumChoices(run) do
        print("Demo: graph choice " .. n .. ": " .. DlgGetChoiceText(run, n))
    end
    DlgSelectChoice(run, 2)
    while DlgIsRunning(run) do
        Yield()
    end
    print("Demo: graph ended")
    DemoGraphEnded = true
end)
