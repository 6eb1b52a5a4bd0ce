threads = {}
local function make(i)
  threads[i] = ThreadStart(function()
    ThreadSleep(GetCurrentThread()) Yield()
    if threads[i + 1] then ThreadWake(threads[i + 1]) else print('deepest') end
  end)
end
for i = 1, 20000 do make(i) end
ThreadWake(threads[1])
