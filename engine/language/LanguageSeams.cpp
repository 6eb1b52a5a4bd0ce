#include "language/LanguageSeams.h"

namespace {

constexpr int kNoChannel = 3;

void ResetSeams(LanguageSeams& s)
{
    s.ParseActingCommandChannel = [](const String&, const String&) { return kNoChannel; };
    s.SetLocalizationOpen = [](const String&, bool) {};
    s.ApplyOpenLocalizations = [](const Set<String>&) {};
}

}  // namespace

LanguageSeams& LanguageSeams::Get()
{
    static LanguageSeams seams = [] {
        LanguageSeams s;
        ResetSeams(s);
        return s;
    }();
    return seams;
}

void ResetLanguageSeams() { ResetSeams(LanguageSeams::Get()); }
