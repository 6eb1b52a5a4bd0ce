ThreadAllowSleep({__ScriptObject = newproxy()}, false)
ThreadAllowSleep({__ScriptObject = newproxy(true)}, false)
ThreadAllowSleep({__ScriptObject = io.stdout}, false)
ThreadWake({__ScriptObject = io.stdout})
print({__ScriptObject = newproxy()})
local t = ThreadStart(function() Yield() end)
local u = t.__ScriptObject
ThreadKill(t, true)
collectgarbage()
ThreadAllowSleep({__ScriptObject = u}, false)
local p = newproxy(true)
getmetatable(p).__gc = function() error('finaliser') end
p = nil
