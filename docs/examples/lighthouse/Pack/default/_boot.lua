-- The lighthouse: a dialog written as text (keeper.txt beside this folder, which zarnres makes
-- into keeper.dlog with its french translation, keeper_fr.txt), a choice in it, a save and a
-- restore. The keeper asks who goes there and the game answers "A friend": the dialog sets the
-- game-logic keys "Met Keeper" and "Trusted". The game logic is a run-time property set, so a
-- save keeps it: after LoadGame this boot script runs again with the global "loaded" true, and
-- the dialog, run again, offers what a trusted friend gets, first in english and then in french.
-- Its default preferences (window.txt, made into prefs_lighthouse.prop) name its window and ask
-- for a window rather than the whole screen. The commands that make its data and run it are in
-- docs/authors-guide.md ("Writing a dialog").

-- The dialog's lines are in english: its texts are empty until that localization is open.
LocalizationSetEnabled("english", true)

-- A dialog's "set" and "clear" change keys the game logic has: the game makes them at its start.
if not loaded then
    for _, key in ipairs({"Met Keeper", "Came Back", "Trusted", "Warned"}) do
        PropertyCreate(GameLogicGet(), key, "bool", false)
    end
end

local function Key(name)
    return tostring(PropertyGet(GameLogicGet(), name))
end

-- Runs the dialog to its choices, prints them, picks the first and waits for the end.
local function TalkToTheKeeper()
    local run = DlgRun("keeper.dlog")
    while DlgIsRunning(run) and DlgGetNumChoices(run) <= 0 do
        Yield()
    end
    for n = 1, DlgGetNumChoices(run) do
        print("Lighthouse: choice " .. n .. ": " .. DlgGetChoiceText(run, n))
    end
    print("Lighthouse: the player says " .. DlgGetChoiceText(run, 1))
    DlgSelectChoice(run, 1)
    while DlgIsRunning(run) do
        Yield()
    end
end

ThreadStart(function()
    if loaded then
        print("Lighthouse: restored; met the keeper: " .. Key("Met Keeper") .. ", trusted: " .. Key("Trusted"))
        TalkToTheKeeper()
        print("Lighthouse: the keeper saw the player come back: " .. Key("Came Back"))
        -- French opened beside english adds to it: each line reads from the first open language
        -- that has it, english. With english closed, the dialog is in french.
        LocalizationSetEnabled("french", true)
        print("Lighthouse: open: " .. table.concat(LocalizationGetAll(), ", "))
        LocalizationSetEnabled("english", false)
        TalkToTheKeeper()
        return
    end
    -- The game's default preferences (prefs_lighthouse.prop) lie beneath the player's.
    local size = PropertyGet("prefs.prop", "Window Size")
    print("Lighthouse: the window is called " .. PropertyGet("prefs.prop", "Game Window Name") .. ", windowed: " ..
          tostring(PropertyGet("prefs.prop", "Windowed")) .. ", " .. size.x .. "x" .. size.y)
    print("Lighthouse: met the keeper: " .. Key("Met Keeper"))
    TalkToTheKeeper()
    print("Lighthouse: the dialog ended; trusted: " .. Key("Trusted") .. ", warned: " .. Key("Warned") ..
          ", came back: " .. Key("Came Back"))
    print("Lighthouse: saved as " .. tostring(SaveGame("lighthouse")))
    LoadGame("lighthouse")
end)
