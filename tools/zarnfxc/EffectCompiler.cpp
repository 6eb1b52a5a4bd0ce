// The effect compiler's reader of effect source text.

#include "EffectCompiler.h"

#include "gfx/States.h"

#include <cstdlib>
#include <map>
#include <sstream>

namespace EffectCompiler {

namespace {

// Splits at whitespace, so indentation and runs of blanks vanish, and a blank line gives an empty
// list. Callers must therefore test the size before they index the result.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// Reads a whole word as an unsigned 32-bit number and leaves value untouched when it fails. Base 0
// lets the source write decimal, hexadecimal with 0x, or octal with a leading 0: "16" and "0x10"
// both give 16, while "010" gives 8.
bool Number(const std::string& text, uint32_t& value)
{
    // Ten characters hold the longest plain forms of a 32-bit value, "4294967295" and
    // "0xFFFFFFFF"; longer words are refused before they are parsed.
    if (text.empty() || text.size() > 10)
        return false;
    char* end = nullptr;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, 0);
    // The parse must stop at the end of the word, so "12px" is refused. The range test catches
    // ten-digit values such as 4294967296, and the sign test is needed because strtoull accepts a
    // minus and wraps the result.
    if (end == nullptr || *end != '\0' || parsed > 0xFFFFFFFFull || text[0] == '-')
        return false;
    value = uint32_t(parsed);
    return true;
}

// Takes a usage name with an optional index behind it: "TEXCOORD3" gives kTexCoord with index 3,
// and plain "NORMAL" gives index 0. The match is case-sensitive, and out is written only on
// success.
bool Semantic(const std::string& text, gfx::EffectInputSemantic& out)
{
    static const struct {
        const char* mpName;
        gfx::DeclUsage mUsage;
    } kUsages[] = {
        {"POSITION", gfx::DeclUsage::kPosition},       {"BLENDWEIGHT", gfx::DeclUsage::kBlendWeight},
        {"BLENDINDICES", gfx::DeclUsage::kBlendIndices}, {"NORMAL", gfx::DeclUsage::kNormal},
        {"TEXCOORD", gfx::DeclUsage::kTexCoord},       {"TANGENT", gfx::DeclUsage::kTangent},
        {"BINORMAL", gfx::DeclUsage::kBinormal},       {"COLOR", gfx::DeclUsage::kColor},
    };
    // No name in the table is the beginning of another, so the first prefix that matches decides.
    // That is why a bad index ends the search at once instead of trying the remaining rows.
    for (const auto& usage : kUsages) {
        const std::string name = usage.mpName;
        if (text.compare(0, name.size(), name) != 0)
            continue;
        const std::string digits = text.substr(name.size());
        uint32_t index = 0;
        if (!digits.empty() && (!Number(digits, index) || index > gfx::kMaxUsageIndex))
            return false;
        out.mUsage = usage.mUsage;
        // The narrowing follows the test against kMaxUsageIndex above; an index beyond that limit
        // has already been refused.
        out.mUsageIndex = uint8_t(index);
        return true;
    }
    return false;
}

} // namespace

// The technique names Compile guarantees in its result. Their order is also the order in which it
// appends those the source leaves out.
const std::vector<std::string>& StandardTechniques()
{
    static const std::vector<std::string> sNames = {
        "DefaultTechnique",        "DefaultTechnique_MEDIUM",     "DefaultTechnique_SLOW",
        "DefaultTechnique_2_0",    "DefaultTechnique_2_0_MEDIUM", "DefaultTechnique_2_0_SLOW",
        "DefaultTechnique_1_0",    "DefaultTechnique_1_0_MEDIUM", "DefaultTechnique_1_0_SLOW",
    };
    return sNames;
}

namespace {

// One reading of the source under one set of macros: what the source itself declares.
bool Parse(const std::string& source, const std::string& fileName, const std::vector<std::string>& macros,
           gfx::EffectContainer& out, std::string& effectName, std::string& error)
{
    // Results are cleared first, so nothing from an earlier reading of the same container
    // survives, and a failed reading leaves only what was parsed up to the error.
    out = gfx::EffectContainer();
    effectName.clear();
    std::istringstream in(source);
    std::string line;
    int number = 0;
    // Captures number by reference, so a message carries the line being read at the moment of the
    // call. It returns false so that each error can be reported and returned in one statement.
    const auto fail = [&](const std::string& why) {
        error = fileName + ":" + std::to_string(number) + ": " + why;
        return false;
    };
    // Each open #if: whether its lines are kept, and whether the enclosing lines were.
    struct Condition {
        bool mbOuter;
        bool mbValue;
        bool mbElse;
    };
    std::vector<Condition> conditions;
    // True while every open condition selects its current branch; recomputed after each condition
    // line rather than adjusted.
    bool keep = true;
    // Where raw lines go while a snippet or stage is open, null outside one. It doubles as the
    // reader's mode: while it is set, lines are text and not declarations.
    std::string* glsl = nullptr;
    int glslStart = 0;
    // Named pieces of GLSL, kept as read under the macros, that a stage takes in by "insert".
    std::map<std::string, std::string> snippets;

    // Both point into vectors that grow, so each is set again right after the push_back that could
    // have moved its element. A new technique also clears pass, which keeps a pass of the previous
    // technique from taking further settings.
    gfx::EffectTechniqueDesc* technique = nullptr;
    gfx::EffectPassDesc* pass = nullptr;

    while (std::getline(in, line)) {
        ++number;
        // Without this, sources with Windows line ends would carry the carriage return into the
        // GLSL text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::vector<std::string> words = Words(line);
        const std::string first = words.empty() ? std::string() : words[0];
        // Conditions are handled before the keep test and before the GLSL branch. Skipped regions
        // thus still count their nested #if and #endif, and conditions work inside a stage or
        // snippet without their own lines reaching its text.
        if (first == "#if" || first == "#else" || first == "#endif") {
            if (first == "#if") {
                if (words.size() != 2)
                    return fail("#if takes one macro name");
                bool defined = false;
                for (const std::string& macro : macros)
                    defined = defined || macro == words[1];
                conditions.push_back({keep, defined, false});
            } else if (conditions.empty()) {
                return fail(first + " without #if");
            } else if (first == "#else") {
                if (conditions.back().mbElse)
                    return fail("a second #else");
                conditions.back().mbElse = true;
            } else {
                conditions.pop_back();
            }
            // Example: with A undefined and B defined, "#if A" makes keep false, and a nested "#if
            // B" records mbOuter false, so neither its branch nor its #else is kept. After the
            // inner #endif, an #else of A turns keep true again.
            keep = true;
            for (const Condition& c : conditions)
                keep = keep && c.mbOuter && (c.mbElse ? !c.mbValue : c.mbValue);
            continue;
        }
        if (!keep)
            continue;
        // Inside a block only a line holding the single word "end" closes it, and only "insert" is
        // interpreted; the rest is copied verbatim with its indentation, including blank lines and
        // other lines that begin with '#'.
        if (glsl) {
            if (first == "end" && words.size() == 1) {
                glsl = nullptr;
                continue;
            }
            if (first == "insert") {
                // Snippets are looked up as the lines are read, so one must stand earlier in the
                // source than its use. Its text is copied in with its own conditions and inserts
                // already resolved.
                const auto found = words.size() == 2 ? snippets.find(words[1]) : snippets.end();
                if (found == snippets.end())
                    return fail(words.size() == 2 ? "no snippet " + words[1] + " before this line"
                                                  : "insert takes one snippet name");
                *glsl += found->second;
                continue;
            }
            *glsl += line;
            *glsl += '\n';
            continue;
        }
        // Outside a block, a line beginning with '#' that is not one of the three conditions is a
        // comment. The empty test must come first, as first has no character to look at on a blank
        // line.
        if (words.empty() || first[0] == '#')
            continue;
        if (first == "snippet") {
            if (words.size() != 2)
                return fail("snippet takes one name");
            if (snippets.count(words[1]) != 0)
                return fail("snippet " + words[1] + " is declared twice");
            // Creates the entry and keeps a pointer to its text; map elements stay in place when
            // others are added.
            glsl = &snippets[words[1]];
            glslStart = number;
        } else if (first == "effect") {
            if (words.size() != 2)
                return fail("effect takes one name");
            effectName = words[1];
        } else if (first == "parameter") {
            if (words.size() < 3)
                return fail("parameter takes a type and a name");
            gfx::EffectParameterDesc parameter;
            parameter.mName = words[2];
            const std::string& type = words[1];
            // Only matrices carries a fourth word, its element count: "matrices bones 40" against
            // "vector tint".
            const size_t expected = type == "matrices" ? 4 : 3;
            if (words.size() != expected)
                return fail("parameter " + parameter.mName + " has the wrong number of words");
            if (type == "float")
                parameter.mType = gfx::EffectParameterType::kFloat;
            else if (type == "vector")
                parameter.mType = gfx::EffectParameterType::kVector;
            else if (type == "matrix")
                parameter.mType = gfx::EffectParameterType::kMatrix;
            else if (type == "texture")
                parameter.mType = gfx::EffectParameterType::kTexture;
            else if (type == "matrices") {
                parameter.mType = gfx::EffectParameterType::kMatrixArray;
                if (!Number(words[3], parameter.mElements) || parameter.mElements < 1 ||
                    parameter.mElements > gfx::kMaxEffectMatrixArray)
                    return fail("matrices takes a count of 1 to " + std::to_string(gfx::kMaxEffectMatrixArray));
            } else
                return fail("unknown parameter type " + type);
            // Names are unique across the whole effect, as parameters belong to the container and
            // not to a technique.
            for (const gfx::EffectParameterDesc& earlier : out.mParameters)
                if (earlier.mName == parameter.mName)
                    return fail("parameter " + parameter.mName + " is declared twice");
            out.mParameters.push_back(parameter);
        } else if (first == "technique") {
            if (words.size() != 2)
                return fail("technique takes one name");
            for (const gfx::EffectTechniqueDesc& earlier : out.mTechniques)
                if (earlier.mName == words[1])
                    return fail("technique " + words[1] + " is declared twice");
            out.mTechniques.push_back({words[1], {}});
            technique = &out.mTechniques.back();
            pass = nullptr;
        } else if (first == "pass") {
            if (technique == nullptr)
                return fail("pass outside a technique");
            if (words.size() != 2)
                return fail("pass takes one name");
            technique->mPasses.push_back({});
            pass = &technique->mPasses.back();
            pass->mName = words[1];
        } else if (pass == nullptr) {
            return fail("\"" + first + "\" outside a pass");
        } else if (first == "renderstate") {
            gfx::EffectRenderStateSetting setting;
            if (words.size() != 3 || !Number(words[1], setting.mState) || !Number(words[2], setting.mValue))
                return fail("renderstate takes a state and a value");
            if (setting.mState >= uint32_t(gfx::RenderState::kCount))
                return fail("unknown render state " + words[1]);
            pass->mRenderStates.push_back(setting);
        } else if (first == "samplerstate") {
            gfx::EffectSamplerStateSetting setting;
            if (words.size() != 4 || !Number(words[1], setting.mSampler) || !Number(words[2], setting.mState) ||
                !Number(words[3], setting.mValue))
                return fail("samplerstate takes a sampler, a state and a value");
            if (setting.mSampler >= gfx::kMaxSamplers || setting.mState >= uint32_t(gfx::SamplerState::kCount))
                return fail("unknown sampler or sampler state");
            pass->mSamplerStates.push_back(setting);
        } else if (first == "sampler") {
            gfx::EffectSamplerBinding sampler;
            if (words.size() != 3 || !Number(words[2], sampler.mRegister) || sampler.mRegister >= gfx::kMaxSamplers)
                return fail("sampler takes a name and a register below " + std::to_string(gfx::kMaxSamplers));
            sampler.mName = words[1];
            pass->mSamplers.push_back(sampler);
        } else if (first == "input") {
            // Inputs add up in the order written, over one line or several.
            for (size_t i = 1; i < words.size(); ++i) {
                gfx::EffectInputSemantic semantic;
                if (!Semantic(words[i], semantic))
                    return fail("unknown vertex input " + words[i]);
                pass->mInputs.push_back(semantic);
            }
        } else if (first == "vertex" || first == "fragment") {
            // From the next line on, text goes straight into the pass. The pointer stays good
            // because no pass or technique can be added until "end" clears it.
            glsl = first == "vertex" ? &pass->mVertexGlsl : &pass->mFragmentGlsl;
            if (!glsl->empty())
                return fail("a second " + first + " stage in pass " + pass->mName);
            glslStart = number;
        } else {
            return fail("unknown word \"" + first + "\"");
        }
    }
    if (glsl) {
        // Points the error at the line that opened the block; number stands at the last line of
        // the source by now.
        number = glslStart;
        return fail("stage without its \"end\"");
    }
    if (!conditions.empty())
        return fail("#if without #endif");
    if (effectName.empty())
        return fail("no effect name");
    // Compile takes this technique from a successful reading without testing for null, so a
    // reading that lacks it must fail here.
    const gfx::EffectTechniqueDesc* base = nullptr;
    for (const gfx::EffectTechniqueDesc& t : out.mTechniques)
        if (t.mName == "DefaultTechnique")
            base = &t;
    if (base == nullptr)
        return fail("no technique DefaultTechnique");
    // Holds for each technique under the current macros, so a stage that a condition removes is
    // reported here with its pass and technique.
    for (const gfx::EffectTechniqueDesc& t : out.mTechniques)
        for (const gfx::EffectPassDesc& p : t.mPasses)
            if (p.mVertexGlsl.empty() || p.mFragmentGlsl.empty())
                return fail("pass " + p.mName + " of " + t.mName + " lacks a vertex or fragment stage");
    return true;
}

// Compares position by position, so the same parameters in another order count as different.
bool SameParameters(const gfx::EffectContainer& a, const gfx::EffectContainer& b)
{
    if (a.mParameters.size() != b.mParameters.size())
        return false;
    for (size_t i = 0; i < a.mParameters.size(); ++i)
        if (a.mParameters[i].mName != b.mParameters[i].mName || a.mParameters[i].mType != b.mParameters[i].mType ||
            a.mParameters[i].mElements != b.mParameters[i].mElements)
            return false;
    return true;
}

// The pointer leads into the container's vector and is good only until a technique is added to it.
const gfx::EffectTechniqueDesc* FindTechnique(const gfx::EffectContainer& container, const std::string& name)
{
    for (const gfx::EffectTechniqueDesc& t : container.mTechniques)
        if (t.mName == name)
            return &t;
    return nullptr;
}

} // namespace

// The macros added when a missing technique is derived from DefaultTechnique. A name that is not
// listed gets the empty list, which means the plain reading. The references returned stay valid,
// since the tables are static.
const std::vector<std::string>& LevelMacros(const std::string& technique)
{
    static const std::vector<std::string> sNone;
    static const std::vector<std::pair<std::string, std::vector<std::string>>> sLevels = {
        {"DefaultTechnique", {}},
        {"DefaultTechnique_MEDIUM", {"LEVEL_NO_ENV_MAP", "LEVEL_NO_NORMAL_MAP"}},
        {"DefaultTechnique_SLOW", {"LEVEL_NO_ENV_MAP", "LEVEL_NO_NORMAL_MAP", "LEVEL_NO_SPECULAR"}},
        {"DefaultTechnique_2_0", {}},
        {"DefaultTechnique_2_0_MEDIUM", {"LEVEL_NO_ENV_MAP", "LEVEL_NO_NORMAL_MAP"}},
        {"DefaultTechnique_2_0_SLOW", {"LEVEL_NO_ENV_MAP", "LEVEL_NO_NORMAL_MAP", "LEVEL_NO_SPECULAR"}},
        {"DefaultTechnique_1_0", {"LEVEL_VERTEX_LIGHTING", "LEVEL_NO_ENV_MAP", "LEVEL_NO_NORMAL_MAP"}},
        {"DefaultTechnique_1_0_MEDIUM",
         {"LEVEL_VERTEX_LIGHTING", "LEVEL_NO_ENV_MAP", "LEVEL_NO_NORMAL_MAP", "LEVEL_NO_SPECULAR"}},
        {"DefaultTechnique_1_0_SLOW",
         {"LEVEL_VERTEX_LIGHTING", "LEVEL_NO_ENV_MAP", "LEVEL_NO_NORMAL_MAP", "LEVEL_NO_SPECULAR"}},
    };
    for (const auto& [name, drops] : sLevels)
        if (name == technique)
            return drops;
    return sNone;
}

// Reads the source once as given, then fills in each standard technique it does not declare by
// reading it again with that level's macros and taking the DefaultTechnique found there. Declared
// techniques keep their place at the front and are never replaced. On failure error is set and out
// may be partly filled.
bool Compile(const std::string& source, const std::string& fileName, const std::vector<std::string>& macros,
             gfx::EffectContainer& out, std::string& effectName, std::string& error)
{
    if (!Parse(source, fileName, macros, out, effectName, error))
        return false;
    // A copy, not a reference: the push_back below can move the techniques of out.
    const gfx::EffectTechniqueDesc base = *FindTechnique(out, "DefaultTechnique");
    // The same level macros give the same technique: each set is read once.
    std::map<std::vector<std::string>, gfx::EffectTechniqueDesc> readings;
    // The empty list stands for the reading just made, so DefaultTechnique_2_0, which drops
    // nothing, needs no second one. With only DefaultTechnique declared, the nine names take five
    // readings in all; the two lowest 1_0 levels share one.
    readings.emplace(std::vector<std::string>(), base);
    for (const std::string& name : StandardTechniques()) {
        if (FindTechnique(out, name) != nullptr)
            continue;
        const std::vector<std::string>& drops = LevelMacros(name);
        auto found = readings.find(drops);
        if (found == readings.end()) {
            // The caller's macros stay defined at each level; the level's own are added to them.
            std::vector<std::string> all = macros;
            all.insert(all.end(), drops.begin(), drops.end());
            gfx::EffectContainer level;
            std::string levelName;
            // The whole source is read again, so everything in it must also parse under the
            // level's macros. The suffix names the level, because the line number alone would not
            // tell which reading failed.
            if (!Parse(source, fileName, all, level, levelName, error)) {
                error += " (technique " + name + ")";
                return false;
            }
            // The engine sets parameters on the effect, not on a technique: a level may leave
            // some unused, never declare others.
            if (!SameParameters(level, out) || levelName != effectName) {
                error = fileName + ": technique " + name + " declares other parameters or another effect name";
                return false;
            }
            found = readings.emplace(drops, *FindTechnique(level, "DefaultTechnique")).first;
        }
        // The cached technique is copied and only the copy renamed, as another level may take the
        // same reading.
        out.mTechniques.push_back(found->second);
        out.mTechniques.back().mName = name;
    }
    return true;
}

// Compiles the source and wraps the result for storage. The fields of out are assigned only after
// Compile succeeds, so a failure leaves it as it was.
bool CompileBinary(const std::string& source, const std::string& fileName, const std::vector<std::string>& macros,
                   uint64_t timestamp, ZarnEffectBinary& out, std::string& error)
{
    gfx::EffectContainer container;
    std::string name;
    if (!Compile(source, fileName, macros, container, name, error))
        return false;
    // Keeps the name without its folders, whichever slash separates them: "fx/skin.fx" and
    // "fx\skin.fx" both give "skin.fx". Without a slash the whole name is used.
    const size_t slash = fileName.find_last_of("/\\");
    out.mFxFileName = String(fileName.substr(slash == std::string::npos ? 0 : slash + 1).c_str());
    out.mFxFileTimestamp = timestamp;
    // Emptied before filling so that a reused out keeps no old flags. Only the caller's macros are
    // recorded, not those of the levels.
    out.mFlags = DCArray<String>();
    for (const std::string& macro : macros)
        out.mFlags.AppendElement(String(macro.c_str()));
    out.mEffectName = String(name.c_str());
    // Leaves exactly one platform block, which holds the whole serialized container.
    out.mPlatformData.clear();
    ZarnEffectBinary::PlatformBlock block;
    block.mData = gfx::WriteEffectContainer(container);
    out.mPlatformData.push_back(std::move(block));
    return true;
}

} // namespace EffectCompiler
