// Numbers a script gives where the runtime's own library takes an integer: one beyond the
// integer's range, NaN or an infinity is an argument error that a protected call catches (never a
// cast the C language leaves undefined), and the extremes inside the range give their results
// without overflowing on the way. Run through the game's own script state.

#include <gtest/gtest.h>

#include <string>

#include "ScriptTestEnv.h"

namespace {

// X stands for the number. A narrow call takes a 32-bit integer; a wide one (string positions,
// integer formats, file offsets and sizes, times) a 64-bit one.
struct IntegerCall {
    const char* call;
    bool wide;
    const char* refusal;  // what the error says
};

constexpr const char* kNoInteger = "number has no integer representation";

const IntegerCall kCalls[] = {
    {"tonumber('10', X)", false, kNoInteger},
    {"getfenv(X)", false, kNoInteger},
    {"setfenv(X, {})", false, kNoInteger},
    {"collectgarbage('step', X)", false, kNoInteger},
    {"collectgarbage('setpause', X)", false, kNoInteger},
    {"unpack({}, X)", false, kNoInteger},
    {"unpack({}, 1, X)", false, kNoInteger},
    {"select(X, 1, 2)", false, kNoInteger},
    {"ipairs({})({}, X)", false, kNoInteger},
    {"string.rep('x', X)", false, kNoInteger},
    {"string.char(X)", false, kNoInteger},
    {"string.format('%c', X)", false, kNoInteger},
    {"string.gsub('aaa', 'a', 'b', X)", false, kNoInteger},
    {"table.insert({}, X, 1)", false, kNoInteger},
    {"table.remove({1}, X)", false, kNoInteger},
    {"table.concat({}, '', X)", false, kNoInteger},
    {"table.concat({}, '', 1, X)", false, kNoInteger},
    {"math.ldexp(1, X)", false, kNoInteger},
    {"math.random(X)", false, kNoInteger},
    {"math.random(1, X)", false, kNoInteger},
    {"math.random(X, 1)", false, kNoInteger},
    {"math.randomseed(X)", false, kNoInteger},
    {"os.time{year = 2000, month = X, day = 1}", false, "field 'month' is out of range"},
    {"os.time{year = X, month = 1, day = 1}", false, "field 'year' is out of range"},
    {"os.time{year = 2000, month = 1, day = X}", false, "field 'day' is out of range"},
    {"os.time{year = 2000, month = 1, day = 1, hour = X}", false, "field 'hour' is out of range"},
    {"os.time{year = 2000, month = 1, day = 1, min = X}", false, "field 'min' is out of range"},
    {"os.time{year = 2000, month = 1, day = 1, sec = X}", false, "field 'sec' is out of range"},
    {"debug.getinfo(X)", false, kNoInteger},
    {"debug.getlocal(X, 1)", false, kNoInteger},
    {"debug.getlocal(1, X)", false, kNoInteger},
    {"debug.traceback('where', X)", false, kNoInteger},
    {"debug.sethook(function() end, '', X)", false, kNoInteger},
    {"debug.getupvalue(holder, X)", false, kNoInteger},
    {"string.sub('abc', X)", true, kNoInteger},
    {"string.sub('abc', 1, X)", true, kNoInteger},
    {"string.byte('abc', X)", true, kNoInteger},
    {"string.byte('abc', 1, X)", true, kNoInteger},
    {"string.find('abc', 'b', X)", true, kNoInteger},
    {"string.format('%d', X)", true, kNoInteger},
    {"string.format('%x', X)", true, kNoInteger},
    {"os.date('*t', X)", true, kNoInteger},
    {"os.difftime(X, 0)", true, kNoInteger},
    {"os.difftime(0, X)", true, kNoInteger},
    {"file:read(X)", true, kNoInteger},
    {"file:seek('set', X)", true, kNoInteger},
    {"file:setvbuf('full', X)", true, kNoInteger},
};

// Beyond a 32-bit integer only, beyond a 64-bit one too, and numbers no integer stands for.
const char* const kPastNarrow[] = {"2^31", "-2^31 - 256", "2^40", "-2^40"};
const char* const kPastWide[] = {"2^63", "-2^64", "1e30", "-1e30", "0/0", "1/0", "-1/0"};

class LuaIntegerArgument : public scripttest::ScriptEnv {
protected:
    void SetUp() override
    {
        ScriptEnv::SetUp();
        WriteFile("numbers.txt", "12 34 56\n");
        ASSERT_TRUE(ScriptManager::CreateState());
        ASSERT_EQ(Run("file = io.open([[" + mHost + "/numbers.txt]]) local up = file holder = function() return up end"), "");
        ASSERT_EQ(Global("file").rfind("file (", 0), 0u);
    }

    // "ok" and the results joined by "," through tostring, or "error: " and the message.
    std::string Outcome(const std::string& expression)
    {
        const std::string error = Run("local r = {pcall(function() return " + expression +
                                      " end)}\n"
                                      "local parts = {} for i = 2, table.maxn(r) do parts[#parts + 1] = tostring(r[i]) end\n"
                                      "outcome = (r[1] and 'ok ' or 'error: ') .. table.concat(parts, ',')");
        return error.empty() ? Global("outcome") : "chunk failed: " + error;
    }
};

std::string WithNumber(const char* call, const char* number)
{
    std::string text = call;
    return text.replace(text.find('X'), 1, std::string("(") + number + ")");
}

TEST_F(LuaIntegerArgument, NumbersBeyondTheIntegersRangeAreArgumentErrors)
{
    for (const IntegerCall& c : kCalls) {
        for (const char* const* list : {kPastNarrow, kPastWide}) {
            const size_t count = list == kPastNarrow ? std::size(kPastNarrow) : std::size(kPastWide);
            if (c.wide && list == kPastNarrow)
                continue;
            for (size_t i = 0; i < count; ++i) {
                const std::string expression = WithNumber(c.call, list[i]);
                SCOPED_TRACE(expression);
                const std::string outcome = Outcome(expression);
                EXPECT_EQ(outcome.rfind("error: ", 0), 0u) << outcome;
                EXPECT_NE(outcome.find(c.refusal), std::string::npos) << outcome;
            }
        }
    }
    // The state goes on as before.
    EXPECT_EQ(Outcome("string.rep('ab', 3), file:read('*n')"), "ok ababab,12");
}

// The wide calls take what lies beyond a 32-bit integer.
TEST_F(LuaIntegerArgument, WideCallsTakeNumbersBeyondThirtyTwoBits)
{
    const struct {
        const char* expression;
        const char* outcome;
    } cases[] = {
        {"string.byte('abc', -2^40, 2^40)", "ok 97,98,99"},
        {"string.find('abc', 'c', -2^40)", "ok 3,3"},
        {"os.difftime(2^40, -2^40)", "ok 2.199023e+12"},
        {"file:seek('set', 2^40) ~= nil, file:seek('set', 0)", "ok true,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        EXPECT_EQ(Outcome(c.expression), c.outcome);
    }
}

// The extremes inside the range: what upstream computed with an overflow now gives its result or
// its own error.
TEST_F(LuaIntegerArgument, TheRangesExtremesDoNotOverflow)
{
    const struct {
        const char* expression;
        const char* outcome;
    } cases[] = {
        {"string.rep('x', -2^31)", "ok "},
        {"#string.rep('', 2147483520)", "ok 0"},
        {"unpack({}, -2^31, 2147483520)", "error: too many results to unpack"},
        {"select(-2^31, 1)", "error: bad argument #1 to 'select' (index out of range)"},
        {"math.random(-2^31, 2147483520) >= -2^31", "ok true"},
        {"math.ldexp(1, -2^31), math.ldexp(1, 2147483520)", "ok 0,inf"},
        {"os.time{year = 2000, month = -2^31, day = 1}", "error: field 'month' is out of range"},
        {"os.time{year = -2^31, month = 1, day = 1}", "error: field 'year' is out of range"},
        {"os.time{year = 2000, month = 1, day = 1, hour = 0} > 0", "ok true"},
        {"table.insert({}, -2^31, 1)", "error: bad argument #2 to 'insert' (position out of bounds)"},
        {"string.gsub('aaa', 'a', 'b', -2^31)", "ok aaa,0"},
        {"(function() local a, b = 1, 2 return tostring((debug.getlocal(1, -2^31))) end)()", "ok nil"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expression);
        const std::string outcome = Outcome(c.expression);
        const std::string expected = c.outcome;
        if (expected.rfind("error: ", 0) == 0) {
            EXPECT_EQ(outcome.rfind("error: ", 0), 0u) << outcome;
            EXPECT_NE(outcome.find(expected.substr(7)), std::string::npos) << outcome;
        } else {
            EXPECT_EQ(outcome, expected);
        }
    }
}

// The two calls a hostile game made: each gave true and a wrong result in a release build, and
// undefined behaviour under the sanitizers.
TEST_F(LuaIntegerArgument, TheReportedCallsFailInsideTheirProtectedCall)
{
    EXPECT_EQ(Run("ok_rep, why_rep = pcall(string.rep, 'x', 2^31)\n"
                  "ok_time, why_time = pcall(os.time, {year = 2000, month = 2^31, day = 1})"),
              "");
    EXPECT_EQ(Global("ok_rep"), "false");
    EXPECT_EQ(Global("why_rep"), "bad argument #2 to '?' (number has no integer representation)");
    EXPECT_EQ(Global("ok_time"), "false");
    EXPECT_EQ(Global("why_time"), "field 'month' is out of range");
}

} // namespace
