local function fill(t) for i = 1, 1000 do t[#t + 1] = {i, i, i, i} end end
local kept = {}
print(pcall(function() while true do fill(kept) end end))
print(pcall(string.rep, 'x', 100000000))
ThreadStart(function() local t = {} while true do fill(t) Yield() end end)
