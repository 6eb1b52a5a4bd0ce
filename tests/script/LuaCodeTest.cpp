// The compiled code: our operation numbering with spare codes, the register-or-constant
// split at 300, the one-byte frame size, the larger limits, and refused binary chunks.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "LuaTestState.h"

extern "C" {
#include "ldebug.h"
#include "lobject.h"
#include "lopcodes.h"
#include "lstate.h"
}

namespace {

// The prototype of the Lua function on top of the stack.
Proto* TopProto(lua_State* L) {
    // The l member is valid just for Lua closures, so the value on top must not be a C function.
    // Nothing is popped, which keeps the prototype reachable while a test inspects it.
    const Closure* cl = static_cast<const Closure*>(lua_topointer(L, -1));
    return cl->l.p;
}

// Lists a function before the functions nested in it. The code checker looks at one prototype at a
// time, so nested ones have to be gathered and checked separately.
void CollectProtos(Proto* p, std::vector<Proto*>& out) {
    out.push_back(p);
    for (int i = 0; i < p->sizep; ++i) CollectProtos(p->p[i], out);
}

// On success the compiled function stays on the stack for TopProto or lua_pcall; on failure the
// error message is there instead. The leading "=" makes Lua use "test" as the chunk name as
// written.
bool Compile(lua_State* L, const std::string& chunk) {
    return luaL_loadbuffer(L, chunk.data(), chunk.size(), "=test") == 0;
}

const OpCode kSpares[] = {OP_SPARE0, OP_SPARE1, OP_SPARE2, OP_SPARE3,
                          OP_SPARE4, OP_SPARE5, OP_SPARE6};

TEST(LuaCode, OperationTableHasFortyFiveCodesWithSevenSpares) {
    EXPECT_EQ(NUM_OPCODES, 45);
    std::set<int> spares;
    for (OpCode op : kSpares) {
        // The set drops duplicates, so the size check below proves that the seven spares have
        // different numbers.
        spares.insert(op);
        EXPECT_EQ(getOpMode(op), iABC);
        EXPECT_EQ(getBMode(op), OpArgR);
        EXPECT_EQ(getCMode(op), OpArgR);
        EXPECT_FALSE(testTMode(op));
        EXPECT_FALSE(testAMode(op));
    }
    EXPECT_EQ(spares.size(), 7u);
    std::set<std::string> names;
    for (int op = 0; op < NUM_OPCODES; ++op) names.insert(luaP_opnames[op]);
    EXPECT_EQ(names.size(), 45u);
    // The name table ends with a null pointer right after the last operation, so a missing or
    // extra name shows up here.
    EXPECT_EQ(luaP_opnames[NUM_OPCODES], nullptr);
}

// Code generator, operand modes, code checker and interpreter agree on every operation.
TEST(LuaCode, GeneratedCodePassesTheCheckerAndRuns) {
    // By the time r is computed, up() has raised a to 7 through its upvalue: 28 - 1.75 + 3 + 4 - 7
    // + 2 + 2 = 30.25, where va(1, 2) gives just its first result, 2. The sum s is 6 + 4 from the
    // array plus 1 for the length of 'y'. Each comparison fails for 7 and 4, so cmp ends as nil.
    const std::string chunk =
        "local a, b = 6, 4\n"
        "local t = {a, b, x = 'y'}\n"
        "local s = 0\n"
        "for i = 1, #t do s = s + t[i] end\n"
        "for k, v in pairs(t) do if k == 'x' then s = s + #v end end\n"
        "local function up() a = a + 1 return a end\n"
        "up()\n"
        "local o = {v = 2} function o:get() return self.v end\n"
        "local function va(...) local n = select('#', ...) return n, ... end\n"
        "local r = a * b - a / b + a % b + 2 ^ 2 + -a + o:get() + va(1, 2)\n"
        "local str = 'n' .. r\n"
        "local cmp = (a < b) or (a <= b) or not (a ~= b) or nil\n"
        "local function tail(n) if n > 0 then return tail(n - 1) end return 'done' end\n"
        "return s, r, str, cmp, tail(3), a, t.x\n";
    LuaTestState lua;
    ASSERT_TRUE(Compile(lua.L, chunk));
    std::vector<Proto*> protos;
    CollectProtos(TopProto(lua.L), protos);
    for (Proto* p : protos) EXPECT_TRUE(luaG_checkcode(p));
    lua_settop(lua.L, 0);
    LuaRunResult r = lua.Run(chunk);
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "11,30.25,n30.25,nil,done,7,y");
}

TEST(LuaCode, SpareCodesRunAsNoOps) {
    for (OpCode spare : kSpares) {
        SCOPED_TRACE(luaP_opnames[spare]);
        LuaTestState lua;
        ASSERT_TRUE(Compile(lua.L, "local x = 1 x = 2 return x"));
        Proto* p = TopProto(lua.L);
        ASSERT_EQ(GET_OPCODE(p->code[1]), OP_LOADK);
        // Replaces the load of 2 into x. Register 0 is x and operand B names register 1, so a
        // spare that copied or wrote anything to its target would change the returned 1.
        p->code[1] = CREATE_ABC(spare, 0, 1, 0);
        EXPECT_TRUE(luaG_checkcode(p));
        ASSERT_EQ(lua_pcall(lua.L, 0, 1, 0), 0) << lua_tostring(lua.L, -1);
        EXPECT_EQ(lua_tonumber(lua.L, -1), 1.0f);
    }
}

// Chunk "local t = {} t.k0 = 0 ... t.k<n-1> = n-1 return t.k<n-1> + 0.5, t" has n + 1
// string and number constants and uses the last ones in register-or-constant operands.
std::string ManyConstants(int n) {
    // Each assignment adds a name and a number to the constant table. With n = 100 the 201
    // constants all fit in operands; with the larger counts the last ones do not and must be
    // loaded into registers first.
    std::string s = "local t = {}\n";
    for (int i = 0; i < n; ++i) s += "t.k" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    return s + "return t.k" + std::to_string(n - 1) + " + 0.5, t.k0 + t.k" + std::to_string(n - 1);
}

TEST(LuaCode, ConstantsInOperandsStayBelow212) {
    for (int n : {100, 211, 212, 250}) {
        SCOPED_TRACE(n);
        LuaTestState lua;
        const std::string chunk = ManyConstants(n);
        ASSERT_TRUE(Compile(lua.L, chunk));
        Proto* p = TopProto(lua.L);
        int largest = -1;
        for (int pc = 0; pc < p->sizecode; ++pc) {
            Instruction i = p->code[pc];
            OpCode op = GET_OPCODE(i);
            // Other instruction formats have no separate B and C fields, so reading them there
            // would give meaningless numbers.
            if (getOpMode(op) != iABC) continue;
            // The constant test makes sense just for operands declared as register-or-constant;
            // elsewhere the same field can be a plain register or a count.
            if (getBMode(op) == OpArgK && ISK(GETARG_B(i))) largest = std::max(largest, INDEXK(GETARG_B(i)));
            if (getCMode(op) == OpArgK && ISK(GETARG_C(i))) largest = std::max(largest, INDEXK(GETARG_C(i)));
        }
        // With constants starting at 300 and operands ending at 511, the last constant index that
        // fits is 511 - 300 = 211.
        EXPECT_LE(largest, 211);
        EXPECT_TRUE(luaG_checkcode(p));
        lua_settop(lua.L, 0);
        LuaRunResult r = lua.Run(chunk);
        ASSERT_TRUE(r.ok) << r.text;
        EXPECT_EQ(r.text, std::to_string(n - 1) + ".5," + std::to_string(n - 1));
    }
}

// "return f(1, 2, ..., n)" needs n + 1 registers.
std::string CallWithArguments(int n) {
    // The local f holds one register, the call needs another for its copy of f, and each argument
    // takes one more. So 253 arguments use 255 registers and 254 use 256.
    std::string s = "local function f(...) return select('#', ...) end return f(";
    for (int i = 1; i <= n; ++i) {
        if (i > 1) s += ',';
        s += std::to_string(i);
    }
    return s + ")";
}

TEST(LuaCode, FunctionsNeedingMoreThan255RegistersAreRefused) {
    struct Case {
        int arguments;
        bool ok;
    };
    // 253 and 254 sit on either side of the limit. The larger counts make sure the size is refused
    // rather than cut to one byte, where 262 registers would pass as 6. One state serves all
    // cases, so a refusal must also leave it usable.
    const Case cases[] = {{200, true}, {252, true}, {253, true}, {254, false}, {260, false}, {298, false}, {400, false}};
    LuaTestState lua;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        LuaRunResult r = lua.Run(CallWithArguments(c.arguments));
        EXPECT_EQ(r.ok, c.ok) << r.text;
        if (c.ok) {
            EXPECT_EQ(r.text, std::to_string(c.arguments));
        } else {
            EXPECT_NE(r.text.find("function or expression too complex"), std::string::npos) << r.text;
        }
    }
}

// v0 is declared ahead of the loop, which starts at 1, so the chunk has exactly n locals in one
// function.
std::string Locals(int n) {
    std::string s = "local v0 = 0";
    for (int i = 1; i < n; ++i) s += " local v" + std::to_string(i) + " = " + std::to_string(i);
    return s + " return v" + std::to_string(n - 1);
}

// The locals belong to outer and are used in the function it returns, so each becomes an upvalue
// of that inner function. The result is the sum of 0 to n - 1.
std::string Upvalues(int n) {
    std::string s = "local t = {} local function outer()\n";
    for (int i = 0; i < n; ++i) s += "local u" + std::to_string(i) + " = " + std::to_string(i) + "\n";
    s += "return function() return 0";
    for (int i = 0; i < n; ++i) s += " + u" + std::to_string(i);
    return s + " end end return outer()()";
}

TEST(LuaCode, LimitsOfLocalsAndUpvalues) {
    LuaTestState lua;
    LuaRunResult r = lua.Run(Locals(200));
    EXPECT_TRUE(r.ok) << r.text;
    r = lua.Run(Locals(201));
    EXPECT_NE(r.text.find("more than 200 local variables"), std::string::npos) << r.text;
    r = lua.Run(Upvalues(64));
    EXPECT_TRUE(r.ok) << r.text;
    // 0 + 1 + ... + 63 = 2016, so each of the 64 upvalues was captured with its own value.
    EXPECT_EQ(r.text, "2016");
    r = lua.Run(Upvalues(65));
    EXPECT_NE(r.text.find("more than 64 upvalues"), std::string::npos) << r.text;
}

// Pushes without calling lua_checkstack, relying on the slots Lua guarantees to a C function.
// Returning 1 hands back just the top value, 127.
int PushMinimumStack(lua_State* L) {
    for (int i = 0; i < LUA_MINSTACK; ++i) lua_pushnumber(L, static_cast<lua_Number>(i));
    return 1;
}

TEST(LuaCode, StacksGuaranteeOneHundredTwentyEightSlots) {
    EXPECT_EQ(LUA_MINSTACK, 128);
    LuaTestState lua;
    // Twice the guaranteed 128 slots plus the 5 spare ones Lua keeps for itself; new threads start
    // with the same size.
    EXPECT_EQ(lua.L->stacksize, 261);
    lua_State* thread = lua_newthread(lua.L);
    EXPECT_EQ(thread->stacksize, 261);
    lua_pop(lua.L, 1);
    lua_register(lua.L, "pushmany", PushMinimumStack);
    LuaRunResult r = lua.Run("return pushmany()");
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "127");
}

TEST(LuaCode, BinaryChunksAreRefused) {
    LuaTestState lua;
    LuaRunResult r = lua.Run("return loadstring(string.dump(function() return 1 end))");
    ASSERT_TRUE(r.ok) << r.text;
    // loadstring uses the chunk text itself as the default name, and for text starting with the
    // binary signature the message says "binary string" instead.
    EXPECT_EQ(r.text, "nil,binary string: binary chunks are not accepted");
    const char bytes[] = "\033Lua\x51\x00\x01\x04\x08\x04\x04\x00";
    // The length leaves out the terminator C++ adds to the literal but keeps the zero bytes
    // written inside it, which strlen would stop at.
    EXPECT_EQ(luaL_loadbuffer(lua.L, bytes, sizeof bytes - 1, "=precompiled"), LUA_ERRSYNTAX);
    EXPECT_STREQ(lua_tostring(lua.L, -1), "precompiled: binary chunks are not accepted");
}

}  // namespace
