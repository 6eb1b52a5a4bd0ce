#include "language/LanguageSeams.h"

#include "language/LanguageResID.h"
#include "language/Subtitle.h"

namespace {

constexpr int kNoChannel = 3;

void ResetSeams(LanguageSeams& s)
{
    s.ParseActingCommandChannel = [](const String&, const String&) { return kNoChannel; };
    s.SetLocalizationOpen = [](const String&, bool) {};
    s.ApplyOpenLocalizations = [](const Set<String>&) {};
    s.ParseActingLineLength = [](const String&, const String&, float&) { return false; };
    s.GetPerformChoreFlags = [](void*) -> uint32_t { return 0; };
    s.GetPerformChoreName = [](void*) { return String(); };
    s.GetCurrentDialogInstanceID = []() -> int32_t { return -1; };
    s.DisplaySubtitle = [](PlaybackController* controller, const String& record, uint32_t flags,
                           const String& sequence) { Subtitle::CreateForLine(controller, record, flags, sequence); };
    s.SetAgentTextController = [](Agent&, PlaybackController*) {};
    s.GetDialogInstanceFlagByte = [](int32_t, uint8_t&) { return false; };
    s.ShowTimedText = [](const LanguageResource&, const String&, PlaybackController*) {};
    s.GetCurrentProjectID = []() -> uint32_t { return 0; };
    s.GetGraphLanguageDB = [](const String&) -> LanguageDB* { return nullptr; };
    s.GetOwnerDlgName = [](const LanguageDB&) { return String(); };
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

uint32_t GetCurrentLanguageProjectID() { return LanguageSeams::Get().GetCurrentProjectID(); }
