#pragma once
// Type descriptions of the language code's stored types: the actor-to-agent map ("aam"), the
// localization key and registry, and the character range of a line's markup (stored under the
// name "Range", as two int32 values without a block).

#include "language/ActorAgentMapper.h"
#include "language/LineText.h"
#include "language/graph/LocalizationRegistry.h"
#include "language/LocalizeInfo.h"
#include "meta/MetaType.h"
#include "resources/HandleMeta.h"

template <>
struct MetaType<ActorAgentMapper> {
    static const char* TypeInfoName() { return "class ActorAgentMapper"; }
    static const MetaClassOperations* GetObjectOperations();
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<LocalizeInfo> {
    static const char* TypeInfoName() { return "class LocalizeInfo"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<LocalizationRegistry> {
    static const char* TypeInfoName() { return "class LocalizationRegistry"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

template <>
struct MetaType<TextRange> {
    static constexpr uint32_t kAssignedFlags = MetaFlag_NoBlock;
    static const char* TypeInfoName() { return "struct Range"; }
    static void InitMetaDescription(MetaClassDescription& d);
};

namespace LanguageMeta {
// Every description of this file (start-up registration runs it too).
void RegisterTypes();
}
