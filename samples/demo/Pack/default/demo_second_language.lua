-- A second language: once the graph, its greetings and the scripted dialog have played (the
-- last switched the game to its french database, which closes english) and the sign's picture
-- is kept, english and french are both opened. Opening a language adds it: each line reads from
-- the first open language (as LocalizationGetAll lists them) that has it, so the graph asks in
-- english. With english closed it asks in french, and the sign shows the first path's name in
-- french.
DemoTimedStep(function()
    while not (DemoGraphEnded and DemoGreeted and DemoScriptedDialogEnded and DemoSignPictureKept) do
        Yield()
    end
    local function Ask(label)
        local run = DlgRun("demo_paths.dlog")
        while DlgIsRunning(run) and DlgGetNumChoices(run) <= 0 do
            Yield()
        end
        local first = DlgGetChoiceText(run, 1)
        print("Demo: " .. label .. ", graph choice 1: " .. first)
        DlgStop(run)
        return first
    end
    LocalizationSetEnabled("english", true)
    LocalizationSetEnabled("french", true)
    print("Demo: open: " .. table.concat(LocalizationGetAll(), ", "))
    Ask("with french open beside english")
    LocalizationSetEnabled("english", false)
    TextSet("Sign", Ask("in french"))
end)
