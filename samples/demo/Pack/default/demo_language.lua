-- The demo's language step: reads line 1 of the older dialogs' English database, switches the game
-- to French and reads the same line again.
LanguageSetDatabase("english")
print("Demo: " .. LanguageGetCurLanguage() .. " line 1 says \"" .. LanguageGetTextFromID(LanguageGetDatabase(), 1) .. "\"")
LanguageSetDatabase("french")
print("Demo: " .. LanguageGetCurLanguage() .. " line 1 says \"" .. LanguageGetTextFromID(LanguageGetDatabase(), 1) .. "\"")
