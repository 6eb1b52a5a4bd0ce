#pragma once
// Calling meta operations and their generic defaults. The pattern every caller follows: take the
// type's function for the id; when there is none, the default below (or its fixed result).

#include "meta/MetaOperation.h"

class MetaStream;

// For a type whose own operation 20 is the member-wise default with a little work before and
// after it: when reading, the read steps of a type with a member of it may take its members in
// place (as they do for members using the default) and call these around them instead of
// entering the serializer again. mpBefore (may be null) runs before the members; mpAfter (may
// be null) gets the members' result and gives the operation's. Neither runs once the stream has
// become unusable inside the members (the parent's read stops there). The hooks stand for
// mpSerialize only: while the type has another operation 20 they are not used. Writing, and
// every read that does not follow read steps, still calls the type's operation.
struct MetaMemberReadHooks {
    MetaOperation mpSerialize = nullptr;
    void (*mpBefore)(void* object, MetaStream& stream) = nullptr;
    int (*mpAfter)(void* object, MetaStream& stream, int membersResult) = nullptr;
};

namespace Meta {

// The default for an id: a function, or null where the id has none (the caller then gets 0).
MetaOperation GetDefaultOperation(int32_t id);

// The type's function for the id, else its default.
int PerformOperation(void* object, MetaClassDescription* description, MetaMemberDescription* member, int32_t id,
                     void* userData);

// Calls the id on every member in list order (base classes too; flags not consulted), falling
// back to fallback (or taking 2 without one). False when any call returned 0; all are made.
bool ApplyOperationToMembers(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                             int32_t id, MetaOperation fallback, void* userData);

// Constant operations, for types that must have a function that has nothing to do.
int MetaOperation_Return0(void*, MetaClassDescription*, MetaMemberDescription*, void*);
int MetaOperation_Return1(void*, MetaClassDescription*, MetaMemberDescription*, void*);
int MetaOperation_Return2(void*, MetaClassDescription*, MetaMemberDescription*, void*);

int MetaOperation_ConvertFromDefault(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                     void* userData);
int MetaOperation_EquivalenceDefault(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                     void* userData);
int MetaOperation_InterpolateDefault(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                     void* userData);
int MetaOperation_ObjectStateDefault(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                     void* userData);
int MetaOperation_LoadDefault(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                              void* userData);
int MetaOperation_SerializeDefault(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                   void* userData);

// Installs (or, with null, removes) a type's read hooks; read steps made before are made again.
void SetMemberReadHooks(MetaClassDescription& description, const MetaMemberReadHooks* hooks);

int CollectTypedDefault(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                        void* userData);
int DefaultGetObjectName(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                         void* userData);
int ReportNoToString(void* object, MetaClassDescription* description, MetaMemberDescription* member, void* userData);
int PropagateOperation31(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                         void* userData);
int PropagateOperation32(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                         void* userData);
int PropagateOperation33(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                         void* userData);

// Operation 20 of a value stored as its own memory image (mClassSize little-endian bytes). The
// plain numeric types install it; value types whose stored form is their memory image may too,
// so that arrays of them move in one transfer.
int MetaOperation_SerializeMemoryImage(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                       void* userData);

// True when every object of the type is stored as its memory image: its operation 20 is the one
// above, or it is the member-wise default over unblocked members that are memory images and
// tile the object without gaps.
bool IsStoredAsMemoryImage(MetaClassDescription* type);

// Serializes count consecutive objects of one type (a container's storage, already constructed
// when reading) as operation 20 would one by one; in one transfer when the objects are stored
// as their memory image and, when reading, the stream's layouts are the compiled ones.
int SerializeElements(void* first, int32_t count, MetaClassDescription* type, MetaStream& stream);
// Serializes count consecutive objects of a type that has no operation 20 of its own, as the
// member-wise default would one by one; a read walks the type's read steps once for all of them
// where the stream suits them.
int SerializeObjectsMemberWise(void* first, int32_t count, MetaClassDescription* type, MetaStream& stream);
// True when SerializeElements would read count objects of the type from this stream in one
// transfer, which fills every byte of them.
bool ReadsInOneTransfer(MetaClassDescription* type, int32_t count, MetaStream& stream);

// The object cache's load progress tick, which the default serializer gives at every call (not
// for the described members its plans read in place).
void LoadProgressTick();

// Where operation 7 gets its mixers: the animation room, through MetaJoints::MakeAnimMixer, builds
// an empty mixer for values of the given type on the engine heap and stores it through mixerOut,
// the address of a mixer pointer (null stored, and false, when it has none or no memory). A
// program without the animation room mixes no value.
bool MakeAnimMixer(MetaClassDescription* valueType, void* mixerOut);
// Operation 7 of every value type that can be mixed: the maker's mixer for the description,
// stored through userData (the address of a mixer pointer); fails when the maker gives null.
int MetaOperation_CreateAnimMixer(void* object, MetaClassDescription* description, MetaMemberDescription* member,
                                  void* userData);

} // namespace Meta

namespace StdSet {

// A collect record with a new empty set from the engine heap, and its release.
MetaCollectTyped NewVoidPtrSet(MetaClassDescription* wanted);
void DeleteVoidPtrSet(MetaCollectTyped& record);

} // namespace StdSet
