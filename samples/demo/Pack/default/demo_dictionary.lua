-- The dictionary step: finds the longest word of the demo's word list in a sentence, and names the
-- file it runs from through the file-name helpers.
print("Demo: the dictionary step runs from " .. StringFilename(FileCompleteName("demo_dictionary.lua")))
DictionaryLoad("demo_words.dic")
local sentence = "a lantern hangs by the cellar door"
print("Demo: the dictionary found " .. tostring(DictionaryMatchSubString(sentence, 3)) .. " in \"" .. sentence .. "\"")
