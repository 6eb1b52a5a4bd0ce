#pragma once
// Instructions a command executes, as valgrind's callgrind counts them: the machine's load does
// not enter such a figure, as it does a time.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace callgrind
