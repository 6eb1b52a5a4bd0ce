/*
 * Each Set call records the value it is about to replace, and the destructor plays those records
 * back, so chained calls on one object unwind together.
 */
#pragma once
// Sets (or clears, with null) environment values for one test and puts the old ones back.

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnv {
public:
    ScopedEnv() = default;
    ~ScopedEnv()
    {
        // Newest first, so a name set twice ends at its oldest value: unset, then "1", then "2"
        // goes back through "1" to unset.
        for (auto it = mSaved.rbegin(); it != mSaved.rend(); ++it) {
            if (it->second)
                setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv(it->first.c_str());
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    ScopedEnv& Set(const std::string& name, const char* value)
    {
        const char* old = std::getenv(name.c_str());
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // survive a change to the environment.
        mSaved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value)
            setenv(name.c_str(), value, 1);
        else
            unsetenv(name.c_str());
        return *this;
    }
    ScopedEnv& Set(const std::string& name, const std::string& value) { return Set(name, value.c_str()); }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> mSaved;
};
