-- The demo's bag: a list of found items kept in a property key of type DCArray<String>, filled,
-- changed and read with the container functions; and one turn worked out with the vector
-- functions.
Create("demo_bag.prop", false, true)
PropertyCreate("demo_bag.prop", "Demo Items", "DCArray<String>")
local items = PropertyGet("demo_bag.prop", "Demo Items")
for _, name in ipairs({"lamp", "key", "map"}) do
    ContainerInsertElement(items, name)
end
ContainerSetElement(items, 1, "brass key", "demo_bag.prop")
ContainerRemoveElement(items, 2, "demo_bag.prop")
local names = {}
for i = 0, ContainerGetNumElements(items) - 1 do
    names[#names + 1] = ContainerGetElement(items, i)
end
print("Demo: the bag holds " .. ContainerGetNumElements(items) .. " items: " .. table.concat(names, ", "))

local turn = VectorGetYawDelta(Vector(0, 0, 1), Vector(1, 0, 0))
print(string.format("Demo: turning from forward to the right is %.4f radians", turn))
