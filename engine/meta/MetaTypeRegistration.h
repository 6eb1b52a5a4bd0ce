#pragma once
// Start-up registration of type descriptions. Meta::InitializeTypes (MetaInitializeTypes.cpp)
// fills, once at start-up, the description of every type that a file may name by symbol or
// extension, group after group in the order below; a type left out becomes known only when its
// getter first runs, and files naming it before then cannot be read.
//
// The types of the foundation and of this library are listed in MetaInitializeTypes.cpp. Every
// other subsystem adds its types with one static record in its own code, next to their
// descriptions, naming the group they belong to:
//
//     void RegisterSceneTypes()
//     {
//         GetMetaClassDescription<Scene>();
//         GetMetaClassDescription<Handle<Scene>>();
//     }
//     static MetaTypeRegistration sSceneTypes(MetaTypeGroup::Resources, &RegisterSceneTypes);
//
// A registration function only calls getters, so running it twice changes nothing. Records of a
// group run in the order they were constructed, after the group's own list.

#include <cstdint>

class MetaClassDescription;
class String;

enum class MetaTypeGroup : int32_t {
    // CameraFacingTypes, Color and the compressed key tracks.
    First,
    // Arrays used as members: of numbers, strings, colours, vectors and resource handles.
    Arrays,
    // The dialog system's enumeration, resource, node, child and condition classes.
    Dialog,
    // Value types, maps, sets, procedural animation and capture settings, scene records, UIDs.
    Further,
    // Each resource type followed by its handle type Handle<T>.
    Resources,
    // For each animated type T: KeyframedValue<T>, CompressedKeys<T>, SingleValue<T>.
    AnimatedValues,
    Count
};

class MetaTypeRegistration {
public:
    using Function = void (*)();

    // Links itself at the end of the list; records live for the program (static objects).
    MetaTypeRegistration(MetaTypeGroup group, Function registerTypes);
    MetaTypeRegistration(const MetaTypeRegistration&) = delete;
    MetaTypeRegistration& operator=(const MetaTypeRegistration&) = delete;

    MetaTypeGroup mGroup;
    Function mpRegister;
    MetaTypeRegistration* mpNext = nullptr;

    static MetaTypeRegistration* GetHead();
};

namespace Meta {

// The start-up pass: the built-in types' operations, then every group in order. Called once by
// application start-up before any file is read; running it again changes nothing.
void InitializeTypes();

// Names a keyed container's entries by their key's text, when the key type has one (the
// containers' ContainerKeyName asks through the wiring).
bool KeyToText(const void* key, MetaClassDescription* type, String& out);

} // namespace Meta
