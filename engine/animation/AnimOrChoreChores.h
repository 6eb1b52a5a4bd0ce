#pragma once
// What a thing to play (AnimOrChore) needs of chores, which sit in a room above animation: the
// descriptions of Chore and Handle<Chore> and a chore's length. Chore registers them with one
// static record (engine/chore/AnimOrChoreChores.cpp) while the program starts, as every room
// registers its types; in a program without chores nothing is registered, a chore's name sets
// nothing and the chore member is left out of a thing to play's stored form.

#include "meta/MetaClassDescription.h"

class Chore;

struct AnimOrChoreChores {
    MetaClassDescriptionGetter mpChoreType = nullptr;
    MetaClassDescriptionGetter mpChoreHandleType = nullptr;
    float (*mpLength)(const Chore& chore) = nullptr;

    // The record chore registered, or null.
    static const AnimOrChoreChores* Get() { return spRegistered; }
    // Chore's description and its handle's, or null while no chore room is in the program.
    static MetaClassDescription* ChoreType() { return spRegistered ? spRegistered->mpChoreType() : nullptr; }
    static MetaClassDescription* ChoreHandleType()
    {
        return spRegistered ? spRegistered->mpChoreHandleType() : nullptr;
    }

    // One static object of the chore room; the record lives for the program.
    class Registration {
    public:
        explicit Registration(const AnimOrChoreChores& chores) { spRegistered = &chores; }
    };

private:
    static inline constinit const AnimOrChoreChores* spRegistered = nullptr;
};
