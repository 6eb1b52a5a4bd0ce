-- Notes: a category for the demo's notes, and a note made as a file in the player's folder and
-- read back through the cache. A note left by an earlier run goes first, so each run makes its
-- own; a new note has no name yet, and loading gives it the name of its file.
NoteAddCategory("Demo", {r = 0.2, g = 0.6, b = 1.0, a = 1.0})
ResourceDelete("demo_notes.note")
local created = Create("demo_notes.note", true)
local note = Load("demo_notes.note")
if note then
    print("Demo: the note loaded as " .. ResourceGetName(note) .. " (created: " .. tostring(created) .. ")")
else
    print("Demo: the note did not load")
end
