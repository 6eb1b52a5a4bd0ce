-- A graph's sequence remembers its place between runs: each run from "Greetings" in
-- demo_paths.dlog speaks the next greeting of three, and the fourth starts them over.
DemoTimedStep(function()
    Yield()
    LocalizationSetEnabled("english", true)
    for visit = 1, 4 do
        local run = DlgRun("demo_paths.dlog", "Greetings")
        while DlgIsRunning(run) do
            Yield()
        end
    end
    print("Demo: greeted four times")
    DemoGreeted = true
end)
