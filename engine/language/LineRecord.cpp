/*
 * Works out a spoken line's voice, length and subtitle flags, and adds the voice to a chore.
 * FindVoice chooses the recording, and its handle can go to VoiceLength or PerformVoice.
 * FindLineLength takes a length from the acting commands in the text instead.
 */
#include "language/LineRecord.h"

#include "language/LanguageJoints.h"
#include "language/LineText.h"
#include "meta/MetaOperations.h"
#include "sound/SoundData.h"
#include "sound/SoundMeta.h"

namespace LineRecord {

Handle<SoundData> FindVoice(const Handle<SoundData>& explicitVoice, const String& idText)
{
    // A name alone settles it: the explicit voice wins even if it cannot be loaded.
    if (!explicitVoice.GetObjectName().Empty())
        return explicitVoice;
    String name = idText;
    name.Append(".wav");
    Handle<SoundData> derived(name);
    // One that is there but cannot be read is the line's voice all the same, and its line says so;
    // none there is a line without a recording.
    if (derived.GetObject() != nullptr || (derived.HasFailed() && !derived.HasNoFile()))
        return derived;
    // The explicit handle has no name at this point, so the caller sees a line without a voice.
    return explicitVoice;
}

float VoiceLength(const Handle<SoundData>& voice)
{
    SoundData* data = voice.GetObject();
    return data != nullptr ? data->GetLength() : 0.0f;
}

bool FindLineLength(const String& text, const String& speaker, float& seconds)
{
    DCArray<String> commands;
    ExtractDelimitedStrings(text, commands, kCommandOpen, kCommandClose);
    for (int i = 0; i < commands.GetSize(); ++i) {
        String command = commands[i];
        command.Trim();
        // The first command that parses ends the search, even when it has no "linelength" and
        // seconds is 0.
        if (LanguageJoints::Get().ParseActingLineLength(command, speaker, seconds))
            return true;
    }
    return false;
}

uint32_t SubtitleFlags(uint32_t choreFlags)
{
    // Chore flags 0x300 give 3, and 0x200 alone gives 2; other bits are dropped.
    uint32_t flags = 0;
    if (choreFlags & 0x100)
        flags |= 1;
    if (choreFlags & 0x200)
        flags |= 2;
    return flags;
}

void PerformVoice(const Handle<SoundData>& voice, ChoreResourceBinding* binding)
{
    if (SoundData* data = voice.GetObject())
        Meta::PerformOperation(data, GetMetaClassDescription<SoundData>(), nullptr, eMetaOp_AddToChoreInst, binding);
}

}  // namespace LineRecord
