#pragma once
// Instructions a command executes, as valgrind's callgrind counts them: the machine's load does
// not enter such a figure, as it does a time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include <unistd.h>

namespace callgrind {

inline constexpr const char* kValgrind = "/usr/bin/valgrind";

// Instructions the command executes (only inside the function `toggle` names, when one is given);
// -1 when the run failed or, where `mustSee` is given, its output never held that text.
inline double Instructions(const std::string& command, const std::string& toggle = {}, const char* mustSee = nullptr)
{
    const std::string counted = std::string(kValgrind) + " --tool=callgrind --callgrind-out-file=/dev/null " +
                                (toggle.empty() ? std::string() : "--toggle-collect='" + toggle + "' ") +
                                command + " 2>&1";
    FILE* pipe = popen(counted.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    double instructions = -1;
    bool seen = mustSee == nullptr;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        if (const char* collected = std::strstr(line, "Collected : "))
            instructions = std::strtod(collected + 12, nullptr);
        seen = seen || std::strstr(line, mustSee) != nullptr;
    }
    return pclose(pipe) == 0 && seen ? instructions : -1;
}

// A whole profile of the command, with what each function costs, callees included, and how often
// it was called; the functions are named as callgrind names them ("ScriptHeap::Allocate(unsigned
// long)").
struct Profile {
    double mCollected = -1;  // -1 when the run failed or never showed `mustSee`
    std::string mAnnotated;  // callgrind_annotate's caller tree

    // Instructions of the function and what it called; 0 when it never ran.
    double Inclusive(const std::string& function) const
    {
        const size_t at = Find(function);
        return at == std::string::npos ? 0 : std::strtod(Digits(mAnnotated.substr(mAnnotated.rfind('\n', at) + 1)).c_str(), nullptr);
    }
    // Calls of the function, from its callers' lines ("(12x)").
    double Calls(const std::string& function) const
    {
        const size_t at = Find(function);
        if (at == std::string::npos)
            return 0;
        double calls = 0;
        size_t line = mAnnotated.rfind("\n\n", at);
        line = line == std::string::npos ? 0 : line + 2;
        while (line < at) {
            const size_t end = mAnnotated.find('\n', line);
            const std::string text = mAnnotated.substr(line, end - line);
            const size_t open = text.rfind(" (");
            if (text.find(" < ") != std::string::npos && open != std::string::npos)
                calls += std::strtod(Digits(text.substr(open + 2)).c_str(), nullptr);
            line = end + 1;
        }
        return calls;
    }

private:
    // The line of the function itself in its block ("*  ???:name [object]").
    size_t Find(const std::string& function) const
    {
        const std::string key = "*  ???:" + function + " [";
        return mAnnotated.find(key);
    }
    static std::string Digits(const std::string& line)
    {
        std::string digits;
        for (char c : line) {
            if (c >= '0' && c <= '9')
                digits += c;
            else if (c != ',' && c != ' ')
                break;
        }
        return digits;
    }
};

// The command's profile, counted only inside the toggles when any are given (each thread inside any).
inline Profile Profiled(const std::string& command, const std::vector<std::string>& toggles,
                        const char* mustSee = nullptr);

// The command's profile, counted only inside `toggle` when one is given.
inline Profile Profiled(const std::string& command, const std::string& toggle = {}, const char* mustSee = nullptr)
{
    return Profiled(command, toggle.empty() ? std::vector<std::string>() : std::vector<std::string>{toggle}, mustSee);
}

inline Profile Profiled(const std::string& command, const std::vector<std::string>& toggles, const char* mustSee)
{
    Profile profile;
    char path[] = "/tmp/zarn-callgrind-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return profile;
    close(fd);
    std::string counted = std::string(kValgrind) + " --tool=callgrind --callgrind-out-file=" + path + " ";
    for (const std::string& toggle : toggles)
        counted += "--toggle-collect='" + toggle + "' ";
    counted += command + " 2>&1";
    bool seen = mustSee == nullptr;
    double collected = -1;
    if (FILE* pipe = popen(counted.c_str(), "r")) {
        char line[4096];
        while (std::fgets(line, sizeof line, pipe) != nullptr) {
            if (const char* at = std::strstr(line, "Collected : "))
                collected = std::strtod(at + 12, nullptr);
            seen = seen || std::strstr(line, mustSee) != nullptr;
        }
        if (pclose(pipe) != 0)
            collected = -1;
    }
    if (collected >= 0 && seen) {
        const std::string annotate = "callgrind_annotate --inclusive=yes --tree=caller --threshold=100 " + std::string(path);
        if (FILE* pipe = popen(annotate.c_str(), "r")) {
            char buffer[65536];
            size_t n;
            while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                profile.mAnnotated.append(buffer, n);
            pclose(pipe);
            profile.mCollected = collected;
        }
    }
    std::remove(path);
    return profile;
}

}  // namespace callgrind
