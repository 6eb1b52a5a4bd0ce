// Type-name texts: cleaning, the renames of old renderer types, and template instance names.
#include "meta/MetaClassDescription.h"
#include "meta/MetaType.h"

#include "foundation/Heap.h"

#include <cstring>
#include <string>

namespace {

// One pass that keeps what lies between the matches: erasing each match in place moves the rest
// of the text every time, and a long name full of them (a script's) then costs its length squared.
void RemoveAll(std::string& text, const char* what)
{
    const size_t length = std::strlen(what);
    char* chars = text.data();
    size_t kept = 0;
    size_t from = 0;
    for (size_t at; (at = text.find(what, from)) != std::string::npos; from = at + length) {
        std::memmove(chars + kept, chars + from, at - from);
        kept += at - from;
    }
    const size_t rest = text.size() - from;
    std::memmove(chars + kept, chars + from, rest);
    text.resize(kept + rest);
}

// Names of old files, in the order they are tried.
constexpr const char* kLegacyNames[4][2] = {
    {"D3DTexture", "ZarnTexture"},
    {"D3DVertexBuffer", "ZarnVertexBuffer"},
    {"D3DIndexBuffer", "ZarnIndexBuffer"},
    {"D3DPixelShader", "ZarnPixelShader"},
};

// Interned template names: one heap block per text, kept for the program's life.
struct InternedName {
    InternedName* mpNext;
    char mText[1];
};
InternedName* gInternedNames = nullptr;

const char* Intern(const std::string& text)
{
    for (InternedName* n = gInternedNames; n; n = n->mpNext) {
        if (text == n->mText)
            return n->mText;
    }
    auto* n = static_cast<InternedName*>(GetHeap().Alloc(uint32_t(sizeof(InternedName) + text.size())));
    if (n == nullptr)
        return "";
    std::memcpy(n->mText, text.c_str(), text.size() + 1);
    n->mpNext = gInternedNames;
    gInternedNames = n;
    return n->mText;
}

} // namespace

namespace Meta {

String CleanTypeName(const char* typeInfoName)
{
    if (typeInfoName == nullptr)
        return String();
    std::string text(typeInfoName);
    RemoveAll(text, "class ");
    RemoveAll(text, "struct ");
    RemoveAll(text, "std::");
    RemoveAll(text, " ");
    return String(text.c_str(), uint32_t(text.size()));
}

String LegacyTypeNameToCurrent(const String& name)
{
    std::string text(name.CStr(), name.Length());
    for (const auto& pair : kLegacyNames) {
        const size_t at = text.find(pair[0]);
        if (at != std::string::npos)
            text.replace(at, std::strlen(pair[0]), pair[1]);
    }
    return String(text.c_str(), uint32_t(text.size()));
}

const char* TemplateTypeName(const char* templateName, std::initializer_list<const char*> arguments)
{
    std::string text(templateName ? templateName : "");
    text += '<';
    bool first = true;
    for (const char* argument : arguments) {
        if (!first)
            text += ',';
        text += argument ? argument : "";
        first = false;
    }
    if (text.back() == '>')
        text += ' ';
    text += '>';
    return Intern(text);
}

const char* NestedTypeName(const char* keyword, const char* enclosing, const char* name)
{
    std::string text(keyword ? keyword : "");
    if (!text.empty())
        text += ' ';
    text += enclosing ? enclosing : "";
    text += "::";
    text += name ? name : "";
    return Intern(text);
}

} // namespace Meta
