-- Keys of described engine types, made by the types' names: the movie-capture settings, a
-- dialog-graph node and condition, and a phoneme table. Each key must answer its own type.
Create("demo_kinds.prop", false, true)
local made = {}
for _, typeName in ipairs({"MovieCaptureInfo", "DlgNodeSequence", "DlgConditionTime", "PhonemeTable"}) do
    local key = "Demo " .. typeName
    PropertyCreate("demo_kinds.prop", key, typeName)
    if SymbolStringCompare(PropertyGetKeyType("demo_kinds.prop", key), typeName) then
        table.insert(made, typeName)
    end
end
print("Demo: keys made by type name: " .. table.concat(made, ", "))
