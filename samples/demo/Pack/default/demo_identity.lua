-- The demo names itself and counts its runs in the registry, under its own game and options folder.
GameSetName("Zarn Demo")
local path = "Zarn Demo\\Options"
local runs = 0
if RegistryKeyExists(path) then
    runs = RegistryGetValue(path, "Runs") or 0
end
runs = runs + 1
RegistrySetValue(path, "Runs", runs)
print("Demo: " .. GameGetFriendlyName() .. ", run " .. tostring(runs))
