/*
 * Decides whether a failed write is worth a message, by remembering for each file the reasons
 * already given. A RepeatedWrite raises a counter for its own thread, and only while that is above
 * zero does ShouldTell consult and fill the record, which threads share under a lock. NoteWritten
 * forgets the file's reasons, so its next failure is told afresh.
 */
#include "meta/WriteFailures.h"

#include <map>
#include <set>
#include <mutex>
#include <string>

namespace {

// The engine repeats writes of a handful of files; past the bound the record starts again, so at
// worst a failure is told twice.
constexpr size_t kMaxFiles = 256;
constexpr size_t kMaxReasonsPerFile = 8;

// Being a count and not a flag, it lets scopes nest: the end of an inner one leaves the outer in
// force.
thread_local int tRepeatedDepth = 0;

std::mutex sLock;
std::map<std::string, std::set<std::string, std::less<>>> sTold;

// Makes "Prefs/A.txt" and "prefs\a.txt" one entry.
std::string KeyOf(const String& file)
{
    std::string key(file.View());
    for (char& c : key) {
        if (c == '/')
            c = '\\';
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return key;
}

} // namespace

namespace WriteFailures {

RepeatedWrite::RepeatedWrite()
{
    ++tRepeatedDepth;
}

RepeatedWrite::~RepeatedWrite()
{
    --tRepeatedDepth;
}

bool ShouldTell(const String& file, std::string_view reason)
{
    if (tRepeatedDepth == 0)
        return true;
    std::string key = KeyOf(file);
    std::lock_guard<std::mutex> hold(sLock);
    auto found = sTold.find(key);
    if (found == sTold.end()) {
        if (sTold.size() >= kMaxFiles)
            sTold.clear();
        found = sTold.emplace(std::move(key), std::set<std::string, std::less<>>()).first;
    }
    auto& reasons = found->second;
    if (reasons.find(reason) != reasons.end())
        return false;
    if (reasons.size() >= kMaxReasonsPerFile)
        reasons.clear();
    reasons.emplace(reason);
    return true;
}

bool NoteWritten(const String& file)
{
    const std::string key = KeyOf(file);
    std::lock_guard<std::mutex> hold(sLock);
    return sTold.erase(key) != 0;
}

} // namespace WriteFailures
