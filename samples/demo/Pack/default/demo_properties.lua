-- The demo's property step: a set of its own whose key callback runs when the frame drains the
-- changes.
function OnDemoDoor(key, value)
    print("Demo: the key callback saw the door " .. tostring(value))
end
Create("demo_door.prop", false, true)
PropertyCreate("demo_door.prop", "Demo Door", "String", "closed")
PropertyAddKeyCallback("demo_door.prop", "Demo Door", "OnDemoDoor")
PropertySet("demo_door.prop", "Demo Door", "open")
