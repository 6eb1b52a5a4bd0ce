// The operations of the built-in value types and String: the leaves at which every generic walk
// over members ends.
#include "meta/MetaIntrinsicTypes.h"

#include "foundation/Crc.h"
#include "meta/MetaClassDescription.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaType.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// ---- Equality and checksum: the value's bytes, compared as one integer of its width ----

template <int kWidth>
int EquivalenceBytes(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // Comparing bytes differs from operator == for floating point: 0.0f and -0.0f differ in the
    // sign bit and count as unequal, while two NaNs with the same bits count as equal.
    auto* eq = static_cast<MetaEquivalence*>(userData);
    eq->mbEqual = std::memcmp(object, eq->mpOther, kWidth) == 0;
    return eMetaOp_Succeed;
}

template <int kWidth>
int ObjectStateBytes(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // The checksum so far is both the seed and the place of the result, so values visited one
    // after another build up one sum, and the order of the visits matters.
    auto* state = static_cast<MetaObjectState*>(userData);
    state->mChecksum = CRC32(state->mChecksum, object, kWidth);
    return eMetaOp_Succeed;
}

int EquivalenceString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // Strings are compared by their own operator and not by the bytes of the object, which the
    // fixed-width template would do.
    auto* eq = static_cast<MetaEquivalence*>(userData);
    eq->mbEqual = *static_cast<const String*>(object) == *static_cast<const String*>(eq->mpOther);
    return eMetaOp_Succeed;
}

int ObjectStateString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* state = static_cast<MetaObjectState*>(userData);
    const String& s = *static_cast<const String*>(object);
    // The sum covers the characters, Length() of them, and neither the String object's own bytes
    // nor the terminator.
    state->mChecksum = CRC32(state->mChecksum, s.CStr(), s.Length());
    return eMetaOp_Succeed;
}

// ---- Storage ----

int SerializeBool(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // A bool is stored as one text character, '0' or '1', and not as its memory image like the
    // numeric types.
    auto* stream = static_cast<MetaStream*>(userData);
    bool& value = *static_cast<bool*>(object);
    char c = '0';
    if (stream->GetMode() == MetaStream::eMode_Read) {
        // A failed read keeps the value.
        if (stream->ReadData(&c, 1) != 1)
            return eMetaOp_Fail;
    } else {
        // The byte is copied out because a bool whose memory holds something other than 0 or 1
        // must not be read as a bool. A byte of 5 is written as '1'.
        uint8_t byte;
        std::memcpy(&byte, &value, 1);
        c = byte != 0 ? '1' : '0';
        if (stream->WriteData(&c, 1) != 1)
            return eMetaOp_Fail;
    }
    // Reached in both modes. After a read, '1' gives true and any other character false; after a
    // write, the value in memory is brought to a proper true or false.
    value = c == '1';
    return eMetaOp_Succeed;
}

int SerializeString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // One call covers both directions: the String is passed as it is, and the stream's mode is not
    // consulted here.
    return static_cast<MetaStream*>(userData)->SerializeString(*static_cast<String*>(object)) ? eMetaOp_Succeed
                                                                                              : eMetaOp_Fail;
}

// ---- Text ----

const char* kTrueWords[] = {"true", "1", "True", "TRUE", "t", "T"};

int FromStringBool(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // The whole text must equal one of the words, case included. Anything else, such as "yes" or
    // an empty text, stores false and still succeeds.
    const String& text = *static_cast<const String*>(userData);
    bool value = false;
    for (const char* word : kTrueWords) {
        if (text == word) {
            value = true;
            break;
        }
    }
    *static_cast<bool*>(object) = value;
    return eMetaOp_Succeed;
}

// The C library's decimal conversion (blanks, a sign, digits up to the first other character),
// with values past the 32-bit range held at its ends.
int32_t DecimalToInt(const char* text)
{
    // "  -12abc" gives -12, "abc" gives 0 and "3000000000" gives 2147483647. Text too large even
    // for 64 bits ends at the same limits, because strtoll returns its own largest or smallest
    // value.
    errno = 0;
    const long long v = std::strtoll(text, nullptr, 10);
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v);
}

// The unsigned conversion in base 10 of a 32-bit platform: a minus sign negates modulo 2^32;
// values past the range become the largest.
uint32_t DecimalToUnsigned(const char* text)
{
    // The sign is taken off by hand so that the range test sees the bare magnitude. Left to
    // strtoull, "-1" would be negated in 64 bits and then look like a value past the 32-bit range.
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    const bool negative = *p == '-';
    const char* digits = (*p == '-' || *p == '+') ? p + 1 : p;
    // Demanding a digit right here matters because strtoull would skip blanks and accept a sign
    // itself: "--5" and "- 5" give 0.
    if (*digits < '0' || *digits > '9')
        return 0;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise be taken for this call's.
    errno = 0;
    const unsigned long long v = std::strtoull(digits, nullptr, 10);
    if (errno == ERANGE || v > UINT32_MAX)
        return UINT32_MAX;
    // "-1" arrives here with v = 1 and gives 4294967295. "-5000000000" has already returned the
    // largest value above, without being negated.
    return negative ? uint32_t(0u - uint32_t(v)) : uint32_t(v);
}

// The row for unsigned int uses this too. ToStringSigned writes 4294967295 as "-1", and -1 copied
// back as four bytes restores the same bits.
int FromStringInt(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    const int32_t value = DecimalToInt(static_cast<const String*>(userData)->CStr());
    std::memcpy(object, &value, 4);
    return eMetaOp_Succeed;
}

int FromStringULong(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    const uint32_t value = DecimalToUnsigned(static_cast<const String*>(userData)->CStr());
    std::memcpy(object, &value, 4);
    return eMetaOp_Succeed;
}

// strtod takes the longest numeric beginning, so "1.5x" gives 1.5 and text without a number gives
// 0. The decimal point it expects follows the C locale.
int FromStringFloat(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    *static_cast<float*>(object) = float(std::strtod(static_cast<const String*>(userData)->CStr(), nullptr));
    return eMetaOp_Succeed;
}

// Reads String from text: userData is the source and object the target. ToStringCopy below goes
// the other way.
int CopyString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    *static_cast<String*>(object) = *static_cast<const String*>(userData);
    return eMetaOp_Succeed;
}

int ToStringCopy(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    *static_cast<String*>(userData) = *static_cast<const String*>(object);
    return eMetaOp_Succeed;
}

// "True" is among kTrueWords and "False" is not, so FromStringBool reads both back correctly.
int ToStringBool(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    *static_cast<String*>(userData) = *static_cast<const bool*>(object) ? "True" : "False";
    return eMetaOp_Succeed;
}

// "%d" and "%ld" of a platform whose long is 32 bits: every value is written as a signed int.
template <class V>
int ToStringSigned(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // Small unsigned types keep their value, 200 in a byte giving "200", but a 32-bit 4294967295
    // comes out as "-1". DecimalToUnsigned turns that text back into 4294967295.
    V value;
    std::memcpy(&value, object, sizeof(V));
    *static_cast<String*>(userData) = String::ConstructFromInt(int32_t(value));
    return eMetaOp_Succeed;
}

int ToStringFloat(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    // The longest finite float needs 39 digits, a sign, a point and six decimals, 47 characters in
    // all, so the buffer is large enough. Six decimals also mean that 0.0000001 is written as
    // "0.000000".
    char text[64];
    std::snprintf(text, sizeof(text), "%f", double(*static_cast<const float*>(object)));
    *static_cast<String*>(userData) = text;
    return eMetaOp_Succeed;
}

// ---- Conversion ----

// Other sources go to the default, which carries an enumeration's value over (a member that
// changed from an enumeration to int keeps its value).
int ConvertFromInt(void* object, MetaClassDescription* description, MetaMemberDescription* member, void* userData)
{
    auto* from = static_cast<MetaConvertFromInfo*>(userData);
    MetaClassDescription* source = from->mpFromObjDescription;
    static const Symbol kFlags("Flags");
    // These sources are copied bit for bit, so an unsigned 4294967295 becomes -1. The null test
    // protects the read of mHash; a null source goes on to the default conversion.
    if (source == GetMetaClassDescription<unsigned int>() || (source != nullptr && source->mHash == kFlags)) {
        std::memcpy(object, from->mpFromObject, 4);
        return eMetaOp_Succeed;
    }
    return Meta::MetaOperation_ConvertFromDefault(object, description, member, userData);
}

int ConvertFromULong(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* from = static_cast<MetaConvertFromInfo*>(userData);
    // Unlike ConvertFromInt there is no fallback: any source but int fails and leaves the value
    // alone. The bits are copied, so -1 becomes 4294967295.
    if (from->mpFromObjDescription == GetMetaClassDescription<int>()) {
        std::memcpy(object, from->mpFromObject, 4);
        return eMetaOp_Succeed;
    }
    return eMetaOp_Fail;
}

// ---- Interpolation ----

int InterpolateBool(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* in = static_cast<MetaInterpolate*>(userData);
    // A bool has nothing in between, so it switches halfway: below 0.5 the object keeps its value,
    // and from exactly 0.5 on it takes the target's.
    if (in->mT >= 0.5f)
        *static_cast<bool*>(object) = *static_cast<const bool*>(in->mpTarget);
    return eMetaOp_Succeed;
}

int InterpolateString(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* in = static_cast<MetaInterpolate*>(userData);
    if (in->mT >= 0.5f)
        *static_cast<String*>(object) = *static_cast<const String*>(in->mpTarget);
    return eMetaOp_Succeed;
}

int InterpolateFloat(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* in = static_cast<MetaInterpolate*>(userData);
    float& value = *static_cast<float*>(object);
    // The result replaces the start value, so repeated calls add up: from 0 toward 10 with mT 0.5
    // the first call gives 5 and the second 7.5.
    value += (*static_cast<const float*>(in->mpTarget) - value) * in->mT;
    return eMetaOp_Succeed;
}

// value + (target - value) * t, truncated toward zero; the difference is signed for both
// types, so that an unsigned value moving down moves down.
int64_t Blend(int64_t value, int64_t target, float t)
{
    // The subtraction is done in 64 bits, so 10 toward 4 has a difference of -6 and at t = 0.5
    // gives 7; in unsigned 32-bit arithmetic it would wrap.
    const double r = double(value) + double(target - value) * double(t);
    // True only for NaN, which has no integer value to convert to; the old value is kept.
    if (!(r == r))
        return value;
    // The bounds are applied before the cast, because converting a double outside the int64_t
    // range is undefined. Truncation goes toward zero: 2.5 becomes 2 and -1.5 becomes -1.
    return int64_t(std::trunc(r > 9.0e18 ? 9.0e18 : r < -9.0e18 ? -9.0e18 : r));
}

int InterpolateInt(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* in = static_cast<MetaInterpolate*>(userData);
    int32_t value, target;
    std::memcpy(&value, object, 4);
    std::memcpy(&target, in->mpTarget, 4);
    const int64_t r = Blend(value, target, in->mT);
    // Needed when mT lies outside 0 to 1: from 0 toward 2000000000 with mT = 2 the blend is
    // 4000000000, which is held at INT32_MAX.
    value = r > INT32_MAX ? INT32_MAX : r < INT32_MIN ? INT32_MIN : int32_t(r);
    std::memcpy(object, &value, 4);
    return eMetaOp_Succeed;
}

int InterpolateULong(void* object, MetaClassDescription*, MetaMemberDescription*, void* userData)
{
    auto* in = static_cast<MetaInterpolate*>(userData);
    uint32_t value, target;
    std::memcpy(&value, object, 4);
    std::memcpy(&target, in->mpTarget, 4);
    const int64_t r = Blend(value, target, in->mT);
    // The lower end is 0 here: from 10 toward 0 with mT = 2 the blend is -10, which would
    // otherwise wrap to a huge value.
    value = r > int64_t(UINT32_MAX) ? UINT32_MAX : r < 0 ? 0u : uint32_t(r);
    std::memcpy(object, &value, 4);
    return eMetaOp_Succeed;
}

// ---- The table ----

struct OperationRow {
    // The rows below are filled by position, so the order of these fields decides which operation
    // each function serves.
    MetaOperation mSerialize, mToString, mFromString, mOp14, mObjectState, mAnimMixer, mEquivalence, mInterpolate,
        mConvertFrom;
};

constexpr MetaOperation kImage = &Meta::MetaOperation_SerializeMemoryImage;
constexpr MetaOperation kReturn1 = &Meta::MetaOperation_Return1;
constexpr MetaOperation kMixer = &Meta::MetaOperation_CreateAnimMixer;

// One row per kind, in the order of MetaIntrinsicKind; null: the type has none.
const OperationRow kRows[] = {
    /* bool */ {&SerializeBool, &ToStringBool, &FromStringBool, nullptr, &ObjectStateBytes<1>, kMixer,
                &EquivalenceBytes<1>, &InterpolateBool, nullptr},
    /* char */ {kImage, nullptr, nullptr, nullptr, &ObjectStateBytes<1>, nullptr, &EquivalenceBytes<1>, nullptr, nullptr},
    /* unsigned char */
    {kImage, &ToStringSigned<uint8_t>, nullptr, nullptr, &ObjectStateBytes<1>, nullptr, &EquivalenceBytes<1>, nullptr,
     nullptr},
    /* short */ {kImage, nullptr, nullptr, nullptr, &ObjectStateBytes<2>, nullptr, &EquivalenceBytes<2>, nullptr, nullptr},
    /* unsigned short */
    {kImage, &ToStringSigned<uint16_t>, nullptr, nullptr, &ObjectStateBytes<2>, nullptr, &EquivalenceBytes<2>, nullptr,
     nullptr},
    /* int */
    {kImage, &ToStringSigned<int32_t>, &FromStringInt, kReturn1, &ObjectStateBytes<4>, kMixer,
     &EquivalenceBytes<4>, &InterpolateInt, &ConvertFromInt},
    /* unsigned int */
    {kImage, &ToStringSigned<uint32_t>, &FromStringInt, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    /* long */
    {kImage, &ToStringSigned<int32_t>, nullptr, nullptr, &ObjectStateBytes<4>, nullptr, &EquivalenceBytes<4>, nullptr,
     nullptr},
    /* unsigned long */
    {kImage, &ToStringSigned<uint32_t>, &FromStringULong, nullptr, &ObjectStateBytes<4>, nullptr, &EquivalenceBytes<4>,
     &InterpolateULong, &ConvertFromULong},
    /* float */
    {kImage, &ToStringFloat, &FromStringFloat, kReturn1, &ObjectStateBytes<4>, kMixer, &EquivalenceBytes<4>,
     &InterpolateFloat, nullptr},
    /* double */
    {kImage, nullptr, nullptr, nullptr, &ObjectStateBytes<8>, nullptr, &EquivalenceBytes<8>, nullptr, nullptr},
    /* unsigned __int64 */
    {kImage, nullptr, nullptr, nullptr, &ObjectStateBytes<8>, nullptr, nullptr, nullptr, nullptr},
    /* String */
    {&SerializeString, &ToStringCopy, &CopyString, nullptr, &ObjectStateString, kMixer, &EquivalenceString,
     &InterpolateString, &Meta::MetaOperation_Return0},
};
// Catches a row that is missing or extra, but not two rows that have changed places.
static_assert(sizeof(kRows) / sizeof(kRows[0]) == size_t(MetaIntrinsicKind::Count));

constexpr int kIdsPerRow = 9;
// Entry i must belong to the same operation as entry i of the functions array in
// InstallIntrinsicOperations. A new operation needs a field, an id, an array entry and a higher
// kIdsPerRow.
constexpr int32_t kRowIds[kIdsPerRow] = {eMetaOp_Serialize,   eMetaOp_ToString,        eMetaOp_FromString,
                                         eMetaOp_Op14,        eMetaOp_ObjectState,     eMetaOp_CreateAnimMixer,
                                         eMetaOp_Equivalence, eMetaOp_Interpolate,     eMetaOp_ConvertFrom};

// One static node per kind and id, as each node can sit in one list only.
MetaOperationDescription gNodes[size_t(MetaIntrinsicKind::Count)][kIdsPerRow];

} // namespace

namespace Meta {

// Reads the table alone, so it works whether or not the kind's nodes have been installed. A kind
// out of range gives null.
MetaOperation IntrinsicSerializeOperation(MetaIntrinsicKind kind)
{
    const int k = int(kind);
    return k >= 0 && k < int(MetaIntrinsicKind::Count) ? kRows[k].mSerialize : nullptr;
}

void InstallIntrinsicOperations(MetaClassDescription& description, MetaIntrinsicKind kind)
{
    const int k = int(kind);
    // An unknown kind installs nothing, and the caller is not told.
    if (k < 0 || k >= int(MetaIntrinsicKind::Count))
        return;
    const OperationRow& row = kRows[k];
    const MetaOperation functions[kIdsPerRow] = {row.mSerialize,  row.mToString,    row.mFromString,
                                                 row.mOp14,       row.mObjectState, row.mAnimMixer,
                                                 row.mEquivalence, row.mInterpolate, row.mConvertFrom};
    // Linked last to first, so that serialization, the busiest, heads the list.
    for (int i = kIdsPerRow - 1; i >= 0; --i) {
        // An empty entry leaves the type without a node for that id; char, for example, gets only
        // serialization, checksum and equality.
        if (functions[i] == nullptr)
            continue;
        // The node is picked by kind, not by description, so a kind may be installed into one
        // description only; a second would be given the same nodes.
        MetaOperationDescription& node = gNodes[k][i];
        node.mId = kRowIds[i];
        node.mpOpFn = functions[i];
        description.InstallSpecializedMetaOperation(&node);
    }
}

// The returned pointers are dropped, as the calls are made for their effect of setting up the
// descriptions. There is one call for each row of the table, so a new kind needs both.
void InitializeIntrinsicTypes()
{
    GetMetaClassDescription<float>();
    GetMetaClassDescription<double>();
    GetMetaClassDescription<bool>();
    GetMetaClassDescription<int>();
    GetMetaClassDescription<unsigned int>();
    GetMetaClassDescription<char>();
    GetMetaClassDescription<short>();
    GetMetaClassDescription<Long32>();
    GetMetaClassDescription<unsigned char>();
    GetMetaClassDescription<unsigned short>();
    GetMetaClassDescription<ULong32>();
    GetMetaClassDescription<String>();
    GetMetaClassDescription<uint64_t>();
}

} // namespace Meta
