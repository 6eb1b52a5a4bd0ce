print(debug.setfenv, debug.setmetatable, debug.getregistry, debug.setupvalue, debug.setlocal, debug.getfenv)
pcall(debug.setfenv, io.write, {})
io.write(12345678, ' ', 0.1, '\n')
print(os.getenv('HOME'), os.setlocale('C', 'numeric'), os.setlocale(), os.time(), os.clock(), os.date('%Y'))
debug.sethook(function() end, 'l')
print(debug.getinfo(1).currentline, debug.traceback())
debug.sethook()
for k, v in {1, 2, 3} do print(k, v) end
pcall(function() for k in 5 do end end)
