-- Notes: a category for the demo's notes, and a note made in the cache and loaded through it. (A
-- note made as a file has no name inside it yet, and loading that file says so while it names
-- the note after the file.)
NoteAddCategory("Demo", {r = 0.2, g = 0.6, b = 1.0, a = 1.0})
local created = Create("demo_notes.note", false, true)
local note = Load("demo_notes.note")
if note then
    print("Demo: the note loaded as " .. ResourceGetName(note) .. " (created: " .. tostring(created) .. ")")
else
    print("Demo: the note did not load")
end
