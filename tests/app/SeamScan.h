#pragma once
// Finds in the sources what looks like a seam, by the forms a seam takes, whatever it is named: a
// variable outside any function, or a static one, that holds a function (a function pointer, an
// alias of one, a std::function or a Seam, an array or container of them, an auto-typed function
// or lambda), a table (a struct or class with a member that holds a function), and a setter
// (Set..., Install..., Connect... declared in a header) that takes a function or a table. The seam
// catalog must hold each one, declared in the file pair (X.h, X.cpp) that defines it, or the file
// pair says why it is none with ZARN_NOT_A_SEAM and a reason.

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

// Every .h and .cpp under root/engine, platform, apps and tools, sorted, as (relative path, text).
std::vector<std::pair<std::string, std::string>> ReadEngineSources(const std::string& root);

// The ZARN_NOT_A_SEAM(name, "reason") marks of a file, as (name, reason; empty when none is given).
// A file that cannot include the seam catalog (the platform layer, the tools) writes the mark in a
// comment; the scan reads it all the same.
std::vector<std::pair<std::string, std::string>> NotASeamMarks(const std::string& text);
