#pragma once
// Finds in the engine's sources what looks like a seam, by the forms a seam takes: a variable
// holding a function (a function pointer or std::function named s.../g...), a table (a struct
// named ...Seams, ...Host, ...Links or ...Hooks, or one with a public std::function member), and
// a setter (Install..., Set...Hook, Set...Host) that takes a function or a table. The seam
// catalog must hold each one, declared in the file pair (X.h, X.cpp) that defines it.

#include <set>
#include <string>
#include <vector>

struct SeamSighting {
    enum class Kind { Hook, Table, Setter };
    Kind mKind;
    std::string mName;  // the variable, the table's qualified type, the setter
    std::string mFile;  // relative to the source root: "engine/chore/ChoreInst.cpp"
    int mLine;
    std::vector<std::string> mParameterTypes;  // a setter's: the names in its parameter list
};

class SeamScan {
public:
    // Learns the names of function types first (using X = R (*)(...), std::function aliases).
    void LearnAliases(const std::string& text);
    void Scan(const std::string& file, const std::string& text, std::vector<SeamSighting>& out) const;

private:
    std::set<std::string> mFunctionAliases;
};

// Every .h and .cpp under root/engine, sorted, as (relative path, text).
std::vector<std::pair<std::string, std::string>> ReadEngineSources(const std::string& root);
