-- The demo's scripted dialog (demo.dlg), in English: the guide welcomes the player (a voiced line)
-- and offers two choices; the first pick asks about the tower, which leads to a branch and back,
-- the second says goodbye and ends the dialog. Then, in French, the guide's hint plays on its own.
-- Every line shows as a subtitle, which the subtitle step's callback prints.
local picks = 0
function DemoDialogChoices(id)
    for n = 1, DialogGetNumChoices(id) do
        print("Demo: choice " .. n .. ": " .. DialogGetChoiceDispText(id, n))
    end
    picks = picks + 1
    if picks == 1 then
        DialogSelectChoice(id, 1)
    else
        DialogSelectChoice(id, 2)
    end
end

DemoTimedStep(function()
    -- Opening a scene clears every dialog run, so the dialog starts once the demo's scene is open.
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    LanguageSetDatabase("english.langdb")
    DialogUISetNewChoiceCallback("DemoDialogChoices")
    DialogRunAndWait("demo.dlg", "Greeting")
    print("Demo: dialog ended")
    LanguageSetDatabase("french.langdb")
    DialogRunAndWait("demo.dlg", "Hint")
    DemoScriptedDialogEnded = true
end)
