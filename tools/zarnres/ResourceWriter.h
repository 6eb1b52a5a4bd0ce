#pragma once
// The writers of generated game data: each writes one group of resources (the demo's textures,
// the agent modules' property files, a font from a font file...) with the engine's own types and
// serializers. A writer is a function with a static record in its own file, so adding one needs no
// edit here:
//
//     bool WriteDemoMeshes(ResourceWriterContext& context) { ... context.Write("x.d3dmesh", mesh) ... }
//     static ResourceWriter sDemoMeshes("demo-meshes", "the demo's meshes", &WriteDemoMeshes);
//
// A writer that takes arguments names them and gets exactly that many, as given on the command
// line after its name, and then those of its optional ones ("[<type>]", last in the usage; any
// number for "[<text>...]") that follow and are not the name of a writer:
//
//     bool WriteFont(ResourceWriterContext& context, const ResourceWriter::Arguments& args) { ... }
//     static ResourceWriter sFont("font", "<name.font> <font file> <pixel size>", "a bitmap font", &WriteFont);
//
// zarnres sets up what the engine's writers need (type descriptions, a file system whose only
// folder is the output folder, a device that keeps textures in memory) and runs the writers
// named on its command line.

#include "meta/MetaType.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class AudioData;

class ResourceWriterContext {
public:
    explicit ResourceWriterContext(std::string hostFolder) : mHostFolder(std::move(hostFolder)) {}

    // Writes an object of a described type as the named resource file in the output folder,
    // through its type's serializer and a stream; false (with a line on stderr) when it fails.
    bool WriteObject(const char* fileName, void* object, MetaClassDescription* type);
    template <class T>
    bool Write(const char* fileName, T& object)
    {
        return WriteObject(fileName, &object, GetMetaClassDescription<T>());
    }

    // For files an engine writer made on its own, outside WriteObject.
    void NoteWritten(std::string fileName) { mWritten.push_back(std::move(fileName)); }
    // Writes bytes made by other means as the named file of the output folder and notes it;
    // false (with a line on stderr) when it cannot be written.
    bool WriteBytes(const char* fileName, const std::vector<uint8_t>& bytes);
    // Encodes the sound file at the host path source (WAV, AIFF) as an audio file ("aud") of that
    // name: Ogg Vorbis at quality (0 to 10), resampled to resampleRate when it differs, behind the
    // header (the source's name, length and wave format, which the caller fills). false (with a
    // line on stderr, and no file left) when it fails.
    bool WriteAudio(const char* fileName, const std::string& source, AudioData& header, float quality,
                    int32_t resampleRate);

    const std::string& GetHostFolder() const { return mHostFolder; }
    const std::vector<std::string>& GetWritten() const { return mWritten; }

    // The output folder's name inside the engine.
    static constexpr const char* kEngineFolder = "c:\\zarnres\\";

private:
    std::string mHostFolder;
    std::vector<std::string> mWritten;
};

class ResourceWriter {
public:
    using Arguments = std::vector<std::string>;
    using Function = bool (*)(ResourceWriterContext& context);
    using FunctionWithArguments = bool (*)(ResourceWriterContext& context, const Arguments& arguments);

    // Link themselves into the list; records live for the program (static objects). usage names
    // the arguments, one word each in angle brackets; their count is the writer's argument count.
    // Optional ones come last, each in square brackets around its angle brackets.
    ResourceWriter(const char* name, const char* description, Function write);
    ResourceWriter(const char* name, const char* usage, const char* description, FunctionWithArguments write);
    ResourceWriter(const ResourceWriter&) = delete;
    ResourceWriter& operator=(const ResourceWriter&) = delete;

    static ResourceWriter* GetList();
    static ResourceWriter* Find(const std::string& name);

    bool Run(ResourceWriterContext& context, const Arguments& arguments) const;

    const char* mpName;
    const char* mpUsage = "";
    const char* mpDescription;
    static constexpr int kAnyCount = 1 << 20;
    int mArgumentCount = 0;
    int mOptionalCount = 0;
    ResourceWriter* mpNext = nullptr;

private:
    void Link();

    Function mpWrite = nullptr;
    FunctionWithArguments mpWriteWithArguments = nullptr;
};
