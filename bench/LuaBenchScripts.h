/*
 * Supplies the Lua workloads for comparing script runtimes and the helpers that turn them into
 * times. A caller loads a script's text into a Lua state and executes that chunk once, which
 * builds its tables and defines run(). It then hands the same state and the script's repeat count
 * to PerRun, which reads the process clock before and after the batch. Times from several turns go
 * into a vector, and Min picks the smallest. Min needs at least one entry, and a -1 from PerRun
 * must be kept out of it, because it would beat every real time.
 */
#pragma once
// The scripts every script-runtime benchmark runs (bench_lua_runtime, bench_script_heap), and how
// both time them. Each script defines the global function run(); loops stay inside functions
// called often enough for the runtime's instruction watchdog.

#include <algorithm>
#include <ctime>
#include <vector>

extern "C" {
#include "lua.h"
}

namespace luabench {

// Processor time, the clock behind os.clock.
inline double ProcessSeconds()
{
    // Zeroed so that the sum below has defined values to read even if the clock call does not fill
    // the structure, since its return value is not looked at.
    timespec ts{};
    // This clock adds up the processor time of all threads in the process, not just the calling
    // one. Work on a background thread while a script runs therefore counts towards the script's
    // time, while sleeping or waiting for a turn on the processor does not. Its zero point means
    // nothing to the benchmarks: only the difference between two readings is used.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    // Joins whole seconds and nanoseconds into one number: tv_sec 3 and tv_nsec 250000000 give
    // 3.25. A double still tells neighbouring nanoseconds apart at several million seconds of
    // processor time, so subtracting two readings loses nothing that matters here.
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The statistic the comparisons report: interference only ever adds time.
inline double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

// Runs run() `reps` times on a state; processor seconds per run, or -1 on an error.
inline double PerRun(lua_State* L, int reps)
{
    // Timing starts with the script already loaded, so compiling the text and its top-level setup
    // stay out of the result. The caller must have executed the chunk on this state first, and no
    // other script since, because each one defines the same global run(). The clock is read once
    // before the batch and once after it, not around each run, which spreads the cost of the two
    // readings over all the repeats.
    const double start = ProcessSeconds();
    // All repeats share one state, so whatever a script keeps outside run() carries over from one
    // pass to the next. In memo_big_args the first run on a fresh state misses its cache 4 times
    // in 3000 calls, once for each value of i % 4, and later runs hit every time. No garbage
    // collection is forced between passes either, so the time includes whatever collecting the
    // runtime does on its own, and rubbish left by one batch may be collected during the next.
    for (int i = 0; i < reps; ++i) {
        // Fetched anew on each pass because lua_pcall takes the function off the stack when it
        // calls it. The lookup is inside the timed span, but it happens once per run, against
        // thousands of operations within run(). If no chunk has defined run, this pushes nil, and
        // the call below then fails with an ordinary Lua error instead of crashing.
        lua_getglobal(L, "run");
        // Asks for no arguments, exactly one result and no message handler. Asking for a fixed
        // count keeps the stack predictable: one value arrives even if run() were to return
        // nothing, in which case it is nil. On failure Lua leaves the error value on top of the
        // stack in place of the result, and it is still there when this function returns, so a
        // caller can read the message and then has to pop it. The time measured so far is dropped,
        // since a partial batch has no meaningful average.
        if (lua_pcall(L, 0, 1, 0) != 0)
            return -1;
        // Drops the result, which plays no part in the timing, and brings the stack back to its
        // height before the pass. Without it the stack would grow by one value per repeat: the 50
        // repeats of fib would go past the 20 free slots that Lua guarantees a C function without
        // a lua_checkstack call.
        lua_pop(L, 1);
    }
    // The average over the batch: 50 repeats that take 0.2 seconds together give 0.004. The count
    // must be above zero, as it is the divisor. Processor time does not run backwards, so a real
    // result is never negative and cannot be mistaken for the -1 of a failed run.
    return (ProcessSeconds() - start) / reps;
}

// One workload. This is a plain aggregate filled by position, so the entries in the table below
// depend on the order of these fields: swapping name and text would still compile, as both are the
// same type. The pointers refer to string literals, which live as long as the program, so nothing
// has to be freed and a Script can be copied freely.
struct Script {
    // Different for each entry in the table, so it is enough to identify a script; a new entry
    // should keep it that way.
    const char* name;
    // Adjacent C++ literals are joined into one zero-terminated chunk. The line break that ends
    // each piece matters: without it, an end closing one function would run into the word function
    // that follows and form a single name. It also gives Lua line numbers for its error messages.
    // An escape meant for Lua needs a doubled backslash, as in the separators passed to
    // table.concat; a single one would put a real line break inside a quoted Lua string, which is
    // a syntax error.
    const char* text;  // defines the global function run()
    // Chosen per script because one run() can cost far more than another. One run of fib makes
    // 57313 calls and is repeated 50 times, while one run of long_eq_big makes 20000 comparisons
    // of 32769-character strings and is repeated 5 times. PerRun divides by this number, so
    // changing it keeps the unit of the result but alters how far first-run costs are averaged
    // out. Use the same value for every side being compared.
    int reps;          // runs per timed turn of each side
};

// Being inline, this is one array shared by all files that include the header. The scripts need
// the base, string, table and coroutine functions, including unpack, table.getn and table.maxn,
// which not every Lua release has. Long work is cut into calls that take a base: table_fill_sum
// fills 50 blocks of 1000, and b * 1000 + i covers 1 to 50000 without gap or overlap. Locals
// outside run() are built once, when the chunk executes. The long_eq scripts build equal strings
// by two routes, so a runtime that does not share equal strings has to compare their contents.
inline const Script kScripts[] = {
    {"fib",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end\n"
     "function run() return fib(22) end\n",
     50},
    {"table_fill_sum",
     "local function fill(t, base) for i = 1, 1000 do t[base + i] = i % 7 end end\n"
     "local function sum(t, base) local s = 0 for i = 1, 1000 do s = s + t[base + i] end return s end\n"
     "function run()\n"
     "  local t, s = {}, 0\n"
     "  for b = 0, 49 do fill(t, b * 1000) end\n"
     "  for b = 0, 49 do s = s + sum(t, b * 1000) end\n"
     "  return s\n"
     "end\n",
     50},
    {"string_build",
     "local function part(parts, base)\n"
     "  for i = 1, 500 do parts[#parts + 1] = 'item' .. (base + i) end\n"
     "  local s = '' for i = 1, 100 do s = s .. 'x' end return s\n"
     "end\n"
     "function run()\n"
     "  local parts = {}\n"
     "  for b = 0, 19 do part(parts, b * 500) end\n"
     "  return #table.concat(parts, ',')\n"
     "end\n",
     50},
    {"string_ops",
     "local lines = {}\n"
     "for i = 1, 200 do lines[i] = 'Line ' .. i .. ' of the text, with words and more words' end\n"
     "local function work(s)\n"
     "  local n = #s:upper() + #s:lower() + #s:sub(2, 9)\n"
     "  n = n + (s:find('words', 1, true) or 0) + (s:find('%d+') or 0)\n"
     "  n = n + #string.format('%s:%d:%5.2f', s, #s, #s / 3)\n"
     "  n = n + select(2, s:gsub('o', '0'))\n"
     "  for w in s:gmatch('%a+') do n = n + #w end\n"
     "  return n\n"
     "end\n"
     "function run()\n"
     "  local n = 0\n"
     "  for r = 1, 5 do for i = 1, #lines do n = n + work(lines[i]) end end\n"
     "  return n\n"
     "end\n",
     20},
    {"calls_varargs",
     "local function count(...) return select('#', ...) end\n"
     "local function sum(...) local s = 0 for i = 1, select('#', ...) do s = s + (select(i, ...)) end return s end\n"
     "local function pass(...) return sum(...) end\n"
     "local function pack(...) return {...} end\n"
     "local function block(base)\n"
     "  local n = 0\n"
     "  for i = 1, 1000 do\n"
     "    n = n + count(i, base, i) + pass(1, 2, 3, 4) + #pack(i, base) + select(2, unpack({i, 2, 3}))\n"
     "  end\n"
     "  return n\n"
     "end\n"
     "function run() local n = 0 for b = 1, 5 do n = n + block(b) % 1000 end return n end\n",
     20},
    {"coroutine_pingpong",
     "local function pong() while true do coroutine.yield(1) end end\n"
     "local function block(co) local n = 0 for i = 1, 1000 do n = n + co() end return n end\n"
     "function run()\n"
     "  local co, n = coroutine.wrap(pong), 0\n"
     "  for b = 1, 20 do n = n + block(co) end\n"
     "  return n\n"
     "end\n",
     50},
    {"metatable_methods",
     "local Point = {} Point.__index = Point\n"
     "function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end\n"
     "function Point:add(o) self.x = self.x + o.x self.y = self.y + o.y return self end\n"
     "function Point:len2() return self.x * self.x + self.y * self.y end\n"
     "function run()\n"
     "  local p, q, s = Point.new(0, 0), Point.new(1, 2), 0\n"
     "  for i = 1, 20000 do p:add(q) s = s + q:len2() end\n"
     "  return s\n"
     "end\n",
     50},
    {"loops",
     "local function block(base)\n"
     "  local s, i = 0, 0\n"
     "  for j = 1, 500 do s = s + (j * base) % 13 end\n"
     "  while i < 500 do i = i + 1 if i % 3 == 0 then s = s - 1 else s = s + 2 end end\n"
     "  repeat i = i - 2 s = s + i / 4 until i <= 0\n"
     "  return s\n"
     "end\n"
     "function run() local s = 0 for b = 1, 40 do s = s + block(b) end return s end\n",
     50},
    {"closures",
     "local function counter(start)\n"
     "  local n = start\n"
     "  return function(step) n = n + step return n end\n"
     "end\n"
     "local function compose(f, g) return function(x) return f(g(x)) end end\n"
     "local function block(base)\n"
     "  local c = counter(base)\n"
     "  local h = compose(function(x) return x * 2 end, function(x) return x + 1 end)\n"
     "  local s = 0\n"
     "  for i = 1, 500 do s = s + c(1) + h(i) end\n"
     "  return s\n"
     "end\n"
     "function run() local s = 0 for b = 1, 20 do s = s + block(b) % 1000 end return s end\n",
     50},
    {"table_fields",
     "local function make(i) return {name = 'item' .. (i % 50), x = i, y = i * 2, tags = {i, i + 1}} end\n"
     "local function block(base)\n"
     "  local list, s = {}, 0\n"
     "  for i = 1, 200 do list[i] = make(base + i) end\n"
     "  for _, r in ipairs(list) do r.x = r.x + r.y s = s + r.x + #r.tags end\n"
     "  local seen = {}\n"
     "  for _, r in ipairs(list) do seen[r.name] = (seen[r.name] or 0) + 1 end\n"
     "  for k, v in pairs(seen) do s = s + v end\n"
     "  return s\n"
     "end\n"
     "function run() local s = 0 for b = 1, 20 do s = s + block(b * 200) % 1000 end return s end\n",
     20},
    {"branches",
     "local function classify(n)\n"
     "  if n % 15 == 0 then return 3 elseif n % 5 == 0 then return 2 elseif n % 3 == 0 then return 1 end\n"
     "  return 0\n"
     "end\n"
     "local function block(base)\n"
     "  local counts = {0, 0, 0, 0}\n"
     "  local flag, s = false, 0\n"
     "  for i = base, base + 999 do\n"
     "    local c = classify(i) + 1\n"
     "    counts[c] = counts[c] + 1\n"
     "    flag = not flag and (i > base + 10 or c == 2)\n"
     "    if flag and c ~= 1 then s = s + c elseif i ~= base then s = s - 1 end\n"
     "  end\n"
     "  return s + counts[1] - counts[4]\n"
     "end\n"
     "function run() local s = 0 for b = 1, 10 do s = s + block(b * 1000) end return s end\n",
     50},
    {"sort_closures",
     "local function fill(t) for i = 1, 2000 do t[i] = (i * 7919) % 2003 end end\n"
     "local function makeAdders(a) for i = 1, 2000 do a[i] = function(x) return (x + i) % 1000 end end end\n"
     "function run()\n"
     "  local t, adders, s = {}, {}, 0\n"
     "  fill(t)\n"
     "  table.sort(t, function(a, b) return a > b end)\n"
     "  makeAdders(adders)\n"
     "  for i = 1, #adders do s = adders[i](s) end\n"
     "  return t[1] + s\n"
     "end\n",
     20},
    {"queues",
     "local function block(base)\n"
     "  local s = 0\n"
     "  for j = 1, 20 do\n"
     "    local q = {}\n"
     "    for i = 1, 30 do table.insert(q, base + i) end\n"
     "    for i = 1, 40 do table.insert(q, 1, i) s = s + table.remove(q) end\n"
     "    for i = 1, 15 do s = s + table.remove(q, 1) + table.remove(q) end\n"
     "  end\n"
     "  return s\n"
     "end\n"
     "function run() local s = 0 for b = 1, 10 do s = s + block(b) % 1000 end return s end\n",
     20},
    {"tables",
     "local function block(base)\n"
     "  local t, s = {}, 0\n"
     "  for i = 1, 200 do table.insert(t, (i * 37 + base) % 101) end\n"
     "  for i = 1, table.getn(t) do s = s + t[i] end\n"
     "  for i = 1, 50 do table.insert(t, i * 3, i) end\n"
     "  for i = 1, 50 do s = s + table.remove(t, i * 2) end\n"
     "  local rec = {n = 0}\n"
     "  for i = 1, 100 do rec.n = rec.n + 1 rec[rec.n] = i end\n"
     "  s = s + table.getn(rec) + table.getn(t)\n"
     "  table.sort(t)\n"
     "  s = s + #table.concat(t, ',', 1, 50) + table.maxn(t)\n"
     "  for i = 1, 100 do s = s + table.remove(t) end\n"
     "  return s\n"
     "end\n"
     "function run() local s = 0 for b = 1, 20 do s = s + block(b) % 1000 end return s end\n",
     20},
    {"strfmt",
     "local names = {'alpha', 'beta', 'gamma', 'delta', 'epsilon'}\n"
     "local function line(i)\n"
     "  return string.format('%-8s %5d %8.3f %s', names[i % 5 + 1], i, i / 7, tostring(i % 2 == 0))\n"
     "end\n"
     "local function block(base)\n"
     "  local parts = {}\n"
     "  for i = 1, 200 do parts[#parts + 1] = line(base + i) end\n"
     "  local s = ''\n"
     "  for i = 1, 100 do s = s .. names[i % 5 + 1] .. ';' end\n"
     "  return #table.concat(parts, '\\n') + #s\n"
     "end\n"
     "function run() local n = 0 for b = 1, 10 do n = n + block(b * 200) end return n end\n",
     20},
    {"patterns",
     "local lines = {}\n"
     "for i = 1, 100 do\n"
     "  lines[i] = 'name' .. i .. ' = value' .. (i * 7) .. '; key_' .. i .. ' = \"text ' .. i .. '\" # note ' .. i\n"
     "end\n"
     "local function words(s)\n"
     "  local n = 0\n"
     "  for w in string.gmatch(s, '%a+') do n = n + #w end\n"
     "  for k, v in string.gmatch(s, '(%w+)%s*=%s*(%w+)') do n = n + #k + #v end\n"
     "  return n\n"
     "end\n"
     "local function swap(s)\n"
     "  local r, c = string.gsub(s, '(%w+) = (%w+)', '%2 = %1')\n"
     "  local u, d = string.gsub(s, '%d+', function(x) return x + 1 end)\n"
     "  return #r + c + #u + d\n"
     "end\n"
     "local function classes(s)\n"
     "  local a = string.find(s, '%d+') or 0\n"
     "  local b = string.find(s, '[%p]', 5) or 0\n"
     "  local c = string.find(s, '%s#%s') or 0\n"
     "  local q = string.match(s, '\"([^\"]*)\"')\n"
     "  return a + b + c + #q\n"
     "end\n"
     "local function line(s) return words(s) + swap(s) + classes(s) end\n"
     "function run()\n"
     "  local n = 0\n"
     "  for r = 1, 4 do for i = 1, #lines do n = n + line(lines[i]) end end\n"
     "  return n\n"
     "end\n",
     20},
    {"concat",
     "local words = {'the', 'old', 'lighthouse', 'keeper', 'said', 'nothing', 'at', 'all'}\n"
     "local function sentence(i)\n"
     "  local s = ''\n"
     "  for j = 1, 12 do s = s .. words[(i + j) % 8 + 1] .. ' ' end\n"
     "  return s .. i .. '.'\n"
     "end\n"
     "local function label(i) return 'item' .. i .. ':' .. words[i % 8 + 1] .. '/' .. (i * 2) end\n"
     "local function page(base)\n"
     "  local text, parts, labels = '', {}, {}\n"
     "  for i = 1, 40 do\n"
     "    local line = sentence(base + i)\n"
     "    text = text .. line .. '\\n'\n"
     "    parts[#parts + 1] = line\n"
     "    labels[#labels + 1] = label(base + i)\n"
     "  end\n"
     "  return #text + #table.concat(parts, '\\n') + #table.concat(labels, ', ') + #table.concat(labels)\n"
     "end\n"
     "function run()\n"
     "  local n = 0\n"
     "  for b = 1, 20 do n = n + page(b * 40) end\n"
     "  return n\n"
     "end\n",
     20},
    {"byte_case",
     "local lines = {}\n"
     "for i = 1, 100 do lines[i] = 'The Line ' .. i .. ' of the text, With Words and more words' end\n"
     "local function work(s)\n"
     "  local n = s:byte(1) + s:byte(-1) + select('#', s:byte(1, 10))\n"
     "  n = n + #s:upper() + #s:lower() + #s:reverse()\n"
     "  n = n + #s:sub(5, 12) + #s:sub(-6) + #s:sub(3)\n"
     "  n = n + (s:find('text', 1, true) or 0) + (s:find('more') or 0)\n"
     "  n = n + #string.rep('ab', 10) + #s:rep(2)\n"
     "  return n\n"
     "end\n"
     "function run()\n"
     "  local n = 0\n"
     "  for r = 1, 10 do for i = 1, #lines do n = n + work(lines[i]) end end\n"
     "  return n\n"
     "end\n",
     20},
    {"sub_rep",
     "local text = string.rep('The keeper climbed the stairs of the old light. ', 40)\n"
     "local function pieces(base)\n"
     "  local n = 0\n"
     "  for i = 1, 200 do\n"
     "    local from = (base + i * 7) % 900 + 1\n"
     "    n = n + #text:sub(from, from + 60 + i % 400) + #string.rep('ab', 30 + i % 200)\n"
     "    n = n + #text:sub(-(100 + i % 300)) + #(text:sub(from, from + 80)):rep(3)\n"
     "  end\n"
     "  return n\n"
     "end\n"
     "function run() local n = 0 for b = 1, 10 do n = n + pieces(b * 13) end return n end\n",
     20},
    {"big_strings",
     "local block = string.rep('0123456789abcdef', 64)\n"
     "local function page(i)\n"
     "  local s = string.rep(block, 16)\n"
     "  local t = s:sub(2, -2) .. i\n"
     "  local u = t:sub(100, 16100) .. s:sub(1, 200)\n"
     "  return #s + #t + #u + #(u .. t:sub(-50))\n"
     "end\n"
     "function run() local n = 0 for i = 1, 100 do n = n + page(i) end return n end\n",
     20},
    {"long_keys",
     "local prefix = string.rep('inventory/room/shelf/', 4)\n"
     "local function fill(t, base)\n"
     "  for i = 1, 200 do t[prefix .. (base + i) .. '/item'] = i end\n"
     "end\n"
     "local function sum(t, base)\n"
     "  local s = 0\n"
     "  for i = 1, 200 do s = s + (t[prefix .. (base + i) .. '/item'] or 0) end\n"
     "  return s\n"
     "end\n"
     "function run()\n"
     "  local t, s = {}, 0\n"
     "  for b = 0, 9 do fill(t, b * 200) end\n"
     "  for r = 1, 3 do for b = 0, 9 do s = s + sum(t, b * 200) end end\n"
     "  for k, v in pairs(t) do s = s + #k end\n"
     "  return s\n"
     "end\n",
     20},
    {"longer_keys",
     "local prefix = string.rep('inventory/room/shelf/', 16)\n"
     "local function fill(t, base)\n"
     "  for i = 1, 200 do t[prefix .. (base + i) .. '/item'] = i end\n"
     "end\n"
     "local function sum(t, base)\n"
     "  local s = 0\n"
     "  for i = 1, 200 do s = s + (t[prefix .. (base + i) .. '/item'] or 0) end\n"
     "  return s\n"
     "end\n"
     "function run()\n"
     "  local t, s = {}, 0\n"
     "  for b = 0, 9 do fill(t, b * 200) end\n"
     "  for r = 1, 3 do for b = 0, 9 do s = s + sum(t, b * 200) end end\n"
     "  for k, v in pairs(t) do s = s + #k % 7 end\n"
     "  return s\n"
     "end\n",
     20},
    {"long_compare",
     "local lines = {}\n"
     "for i = 1, 300 do lines[i] = 'A line of the dialog that the keeper says, number ' .. (i * 7919 % 300) .. ' of them' end\n"
     "local function block(from)\n"
     "  local n = 0\n"
     "  for i = from, from + 99 do\n"
     "    local a, b = lines[i], lines[i % 300 + 1]\n"
     "    if a == b then n = n + 1 end\n"
     "    if a < b then n = n + 2 end\n"
     "    if a ~= 'short' then n = n + 1 end\n"
     "  end\n"
     "  return n\n"
     "end\n"
     "function run()\n"
     "  local copy, n = {}, 0\n"
     "  for i = 1, #lines do copy[i] = lines[i] end\n"
     "  table.sort(copy)\n"
     "  for r = 1, 20 do for f = 1, 201, 100 do n = n + block(f) end end\n"
     "  return n + #copy[1]\n"
     "end\n",
     20},
    {"deep_tables",
     "local function tree(depth)\n"
     "  if depth == 0 then return {value = 1} end\n"
     "  return {left = tree(depth - 1), right = tree(depth - 1), depth = depth}\n"
     "end\n"
     "local function count(node)\n"
     "  if node.value then return node.value end\n"
     "  return count(node.left) + count(node.right)\n"
     "end\n"
     "local function nest(depth) if depth == 0 then return {} end return {nest(depth - 1), depth} end\n"
     "function run()\n"
     "  local n = 0\n"
     "  for i = 1, 4 do n = n + count(tree(12)) end\n"
     "  for i = 1, 100 do n = n + #nest(150) end\n"
     "  return n\n"
     "end\n",
     20},
    {"gc_churn",
     "local function step(i)\n"
     "  local t = {i, i + 1, name = 'n' .. i}\n"
     "  local f = function() return t[1] + t[2] end\n"
     "  return f() + #t.name\n"
     "end\n"
     "local function block(base) local n = 0 for i = base, base + 999 do n = (n + step(i)) % 1000 end return n end\n"
     "function run() local n = 0 for b = 0, 19 do n = n + block(b * 1000) % 7 end return n end\n",
     20},
    {"string_keys",
     "local function fill(t, base) for i = 1, 500 do t['key' .. (base + i)] = i end end\n"
     "local function read(t, base) local s = 0 for i = 1, 500 do s = s + t['key' .. (base + i)] end return s end\n"
     "function run()\n"
     "  local t, s = {}, 0\n"
     "  for b = 0, 9 do fill(t, b * 500) end\n"
     "  for b = 0, 9 do s = s + read(t, b * 500) end\n"
     "  return s\n"
     "end\n",
     20},
    {"text_lines",
     "local parts = {}\n"
     "for i = 1, 300 do parts[i] = 'line ' .. i .. ': the keeper lit the lamp and waited for the ship' end\n"
     "local text = table.concat(parts, '\\n')\n"
     "local function words(from)\n"
     "  local n = 0\n"
     "  for line in text:sub(from, from + 4000):gmatch('[^\\n]+') do n = n + #line end\n"
     "  return n\n"
     "end\n"
     "function run()\n"
     "  local n = 0\n"
     "  for r = 1, 5 do for f = 1, 16001, 4000 do n = n + words(f) end end\n"
     "  local out = {}\n"
     "  for line in text:gmatch('[^\\n]+') do out[#out + 1] = line:upper() end\n"
     "  return n + #table.concat(out, '\\n')\n"
     "end\n",
     20},
    {"long_sub",
     "local text = string.rep('The keeper climbed the stairs of the old light. ', 340)\n"
     "local function slices(from)\n"
     "  local n = 0\n"
     "  for i = from, from + 99 do\n"
     "    n = n + #text:sub(i, i + 8000) + #text:sub(-(i * 40)) + #text:sub(i * 3, i * 3 + 600)\n"
     "  end\n"
     "  return n\n"
     "end\n"
     "function run() local n = 0 for f = 1, 301, 100 do n = n + slices(f) end return n end\n",
     20},
    {"long_concat",
     "local head = string.rep('north wall, ', 100)\n"
     "local function joined(i)\n"
     "  local a = head .. i\n"
     "  local b = a .. head\n"
     "  local c = b .. ' and ' .. a\n"
     "  return #c + #(c .. c)\n"
     "end\n"
     "function run() local n = 0 for i = 1, 2000 do n = n + joined(i) end return n end\n",
     20},
    {"long_eq_big",
     "local base = string.rep(\"abcdefgh\", 4096)\n"
     "function run()\n"
     "  local a = base .. \"!\"\n"
     "  local b = string.sub(base .. \"!!\", 1, #base + 1)\n"
     "  local n = 0\n"
     "  for i = 1, 20000 do if a == b then n = n + 1 end end\n"
     "  return n\n"
     "end\n",
     5},
    {"long_eq_copies",
     "local base = string.rep(\"abcdefgh\", 256)\n"
     "local function chunk(a, b, n) for i = 1, 5000 do if a == b then n = n + 1 end end return n end\n"
     "function run()\n"
     "  local a = base .. \"!\"\n"
     "  local b = string.sub(base .. \"!!\", 1, #base + 1)\n"
     "  local n = 0\n"
     "  for i = 1, 20 do n = chunk(a, b, n) end\n"
     "  return n\n"
     "end\n",
     10},
    {"unequal_same_len",
     "local base = string.rep(\"abcdefgh\", 2048)\n"
     "local function chunk(a, b, n) for i = 1, 2000 do if a ~= b then n = n + 1 end end return n end\n"
     "function run()\n"
     "  local a, b = base .. \"1\", base .. \"2\"\n"
     "  local n = 0\n"
     "  for i = 1, 5 do n = chunk(a, b, n) end\n"
     "  return n\n"
     "end\n",
     10},
    {"long_key_copy_lookup",
     "local base = string.rep(\"0123456789abcdef\", 128)\n"
     "local t = {}\n"
     "for i = 1, 50 do t[base .. i] = i end\n"
     "local function chunk(k, s) for i = 1, 2000 do s = s + t[k] end return s end\n"
     "function run()\n"
     "  local s = 0\n"
     "  for j = 1, 50 do s = chunk(base .. j, s) end\n"
     "  return s\n"
     "end\n",
     10},
    {"long_key_same_copy",
     "local base = string.rep(\"0123456789abcdef\", 1024)\n"
     "local t = { [base .. \"k\"] = 1 }\n"
     "function run()\n"
     "  local k = base .. \"k\"\n"
     "  local s = 0\n"
     "  for i = 1, 20000 do s = s + t[k] end\n"
     "  return s\n"
     "end\n",
     5},
    {"long_key_fresh_copies",
     "local parts = {}\n"
     "for i = 1, 8 do parts[i] = string.rep(string.char(64 + i), 256 * i) end\n"
     "local t = {}\n"
     "for i = 1, 8 do for j = 1, 20 do t[parts[i] .. j] = i * j end end\n"
     "local function one(s) for i = 1, 8 do for j = 1, 20 do s = s + t[parts[i] .. j] end end return s end\n"
     "function run()\n"
     "  local s = 0\n"
     "  for r = 1, 100 do s = one(s) end\n"
     "  return s\n"
     "end\n",
     10},
    {"memo_big_args",
     "local cache = {}\n"
     "local body = string.rep(\"word \", 1600)\n"
     "local function layout(text) local v = cache[text]; if not v then v = { #text }; cache[text] = v end; return v end\n"
     "function run()\n"
     "  local s = 0\n"
     "  for i = 1, 3000 do s = s + layout(body .. (i % 4))[1] end\n"
     "  return s\n"
     "end\n",
     10},
    {"concat_keys_memo",
     "local cache = {}\n"
     "local head = string.rep(\"lorem ipsum \", 128)\n"
     "local function f(k) local v = cache[k]; if v == nil then v = #k; cache[k] = v end; return v end\n"
     "function run()\n"
     "  local s = 0\n"
     "  for i = 1, 20000 do s = s + f(head .. (i % 10)) end\n"
     "  return s\n"
     "end\n",
     5},
    {"switch_on_long",
     "local cmds = {}\n"
     "for i = 1, 30 do cmds[string.rep(\"cmd\", 100) .. i] = i end\n"
     "local inputs = {}\n"
     "for i = 1, 300 do inputs[i] = string.rep(\"cmd\", 100) .. (i % 30 + 1) end\n"
     "local function pass(s) for i = 1, #inputs do s = s + cmds[inputs[i]] end return s end\n"
     "function run()\n"
     "  local s = 0\n"
     "  for r = 1, 100 do s = pass(s) end\n"
     "  return s\n"
     "end\n",
     20},
    {"pcall_throw_long",
     "local text = string.rep(\"E\", 400)\n"
     "local function chunk(n) for i = 1, 1000 do local ok, e = pcall(error, text .. (i % 3), 0) if e == text .. \"1\" then n = n + 1 end end return n end\n"
     "function run()\n"
     "  local n = 0\n"
     "  for i = 1, 20 do n = chunk(n) end\n"
     "  return n\n"
     "end\n",
     10},
    {"table_concat_long",
     "local pieces = {}\n"
     "for i = 1, 64 do pieces[i] = string.rep(string.char(65 + i % 26), 300) end\n"
     "function run()\n"
     "  local n = 0\n"
     "  for i = 1, 400 do local s = table.concat(pieces, \",\") n = n + #s end\n"
     "  return n\n"
     "end\n",
     20},
};

}  // namespace luabench
