-- The demo's localization step: opens its "uncut" localization (a folder below Localized).
-- Open localizations are kept in the preferences; the demo starts each run with none open.
LocalizationClearAll()
local uncutBefore = LocalizationGetEnabled("uncut")
LocalizationSetEnabled("uncut", true)
print("Demo: localization \"uncut\" enabled before: " .. tostring(uncutBefore) .. ", after: " ..
      tostring(LocalizationGetEnabled("uncut")) .. "; open: " .. table.concat(LocalizationGetAll(), ", "))
