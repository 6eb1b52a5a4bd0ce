#pragma once
// Numbers for the objects inside a resource that refer to one another by number rather than by
// pointer (entries of a note, contacts of the mail service, queued system-message calls). A
// Generator hands out consecutive numbers; an Owner holds one. Both are stored with their
// resource as one 32-bit int each, so a loaded generator continues where the saved one stopped.

#include <cstdint>

class MetaClassDescription;
class String;

namespace UID {

// Numbers run from 1 to one below this; the generator wraps round to 1 when it gets here.
inline constexpr int32_t kUniqueIDLimit = 2147483647;
inline constexpr int32_t kInvalidUniqueID = -1;

class Generator {
public:
    Generator() = default;
    virtual ~Generator() = default;
    virtual MetaClassDescription* GetMetaClassDescription() const;

    // The number the next request gets; advance false only peeks. Wraps to 1, with a console
    // line, when the numbers have run out.
    int32_t GetNextUniqueID(bool advance);
    void Reset() { miNextUniqueID = 1; }
    // True for a number this generator has handed out since it started or was reset.
    bool IsValidUniqueID(int32_t id) const { return id > 0 && id < miNextUniqueID; }

    int32_t miNextUniqueID = 1;

private:
    void WrapIfExhausted();
};

class Owner {
public:
    Owner() = default;
    explicit Owner(Generator& generator) { TakeUniqueID(generator); }
    virtual ~Owner() = default;
    virtual MetaClassDescription* GetMetaClassDescription() const;

    void TakeUniqueID(Generator& generator);
    int32_t GetUniqueID() const { return miUniqueID; }

    int32_t miUniqueID = kInvalidUniqueID;
};

// The owner's number, or the invalid number when there is no owner.
inline int32_t GetUniqueID(const Owner* owner)
{
    return owner != nullptr ? owner->miUniqueID : kInvalidUniqueID;
}

// A text that no earlier call in this run returned; dialog objects hash it into their new ids.
String NewUniqueString();

} // namespace UID
