#pragma once
// Seeds of the dialog_resource harness, written by the resource's own writer: the empty resource,
// the harbour dialog with its solo item and text, a branch holding only an older single enter
// id, and the harbour cut inside a group and with a group size of 0x7fffffff.

#include "dialog/DialogResourceFixtures.h"
#include "dialog/DlgNodeFixtures.h"

#include <vector>

namespace dialogseeds {

template <class SaveFn>
bool DialogResourceSeeds(SaveFn save)
{
    MetaClassDescription* type = GetMetaClassDescription<DialogResource>();
    auto bytesOf = [type](void (*build)(DialogResource&)) {
        DialogResource resource;
        if (build != nullptr)
            build(resource);
        return dlgtest::WriteBytes(&resource, type);
    };
    const std::vector<uint8_t> harbour = bytesOf(&dlgresfix::BuildHarbour);
    if (harbour.size() < 200)
        return false;
    std::vector<uint8_t> cut(harbour.begin(), harbour.begin() + long(harbour.size() / 2));
    // The item group's size: after the 13 fields (95 bytes with the harbour's lists and path) and
    // two sizes.
    const size_t body = 8 + 12 * size_t(streamtest::GetU32(harbour, 4));
    std::vector<uint8_t> huge = harbour;
    const size_t items = body + 95 + 8;
    huge[items] = 0xff, huge[items + 1] = 0xff, huge[items + 2] = 0xff, huge[items + 3] = 0x7f;
    return save("dialog_resource", "empty", bytesOf(nullptr)) && save("dialog_resource", "harbour", harbour) &&
           save("dialog_resource", "legacy-enter", bytesOf(&dlgresfix::BuildLegacyEnter)) &&
           save("dialog_resource", "harbour-cut", cut) && save("dialog_resource", "harbour-huge-group", huge);
}

}  // namespace dialogseeds
