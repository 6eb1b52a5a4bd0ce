#pragma once
// The source file of the statement that fills a seam, taken as a default argument so that it is
// the caller's: FillSite where = FillSite::Here(). (std::source_location is not available with
// every compiler the fuzzing build uses.)

struct FillSite {
    const char* file = nullptr;

    static constexpr FillSite Here(const char* file = __builtin_FILE()) { return FillSite{file}; }
};
