// The movie-capture settings: defaults, the compressor by name, the one installed operation and
// the member-wise stored form.
#include "../meta/MetaStreamTestUtil.h"

#include "app/movies/MovieCaptureInfo.h"
#include "foundation/ConsoleCapture.h"
#include "meta/MetaOperations.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using streamtest::Bytes;

// Looks the member up in the registered class description. Callers use the result without a null
// check, so the name must be one the type describes.
MetaMemberDescription* Member(const char* name)
{
    return GetMetaClassDescription<MovieCaptureInfo>()->FindMember(String(name));
}

// Converts through the member's own class description, so a number and an enum each use their own
// text form. The operation's result is dropped, so a failed conversion shows only as a wrong text
// in the caller's comparison.
String AsText(void* object, MetaMemberDescription* member)
{
    String text;
    Meta::PerformOperation(object, member->GetMemberClassDescription(), member, eMetaOp_ToString, &text);
    return text;
}

// Serializes into a write stream, then reopens the finished bytes for reading to get at the body
// alone. Any failure returns no bytes, which fails the caller's comparison.
Bytes WriteBody(MovieCaptureInfo& info)
{
    MetaStream out;
    if (!out.Open(String("c:\\save\\capture.bin"), MetaStream::eMode_Write))
        return {};
    out.SetPlainBody();
    if (Meta::PerformOperation(&info, GetMetaClassDescription<MovieCaptureInfo>(), nullptr, eMetaOp_Serialize,
                               &out) == eMetaOp_Fail)
        return {};
    const Bytes file = streamtest::CloseIntoBytes(out);
    MetaStream in;
    if (!streamtest::OpenBytes(in, file))
        return {};
    // Opening has already consumed the header, so what remains is exactly the body.
    Bytes body(size_t(in.GetRemainingBytes()));
    in.ReadData(body.data(), uint32_t(body.size()));
    return body;
}

TEST(MovieCaptureInfoDescription, ANewOneHoldsThirtyFramesUncompressed)
{
    Meta::InitializeTypes();
    // The lookup by name hash must reach the same description as the typed accessor.
    MetaClassDescription* type = MetaClassDescription::FindByHash(Symbol("MovieCaptureInfo"));
    ASSERT_EQ(type, GetMetaClassDescription<MovieCaptureInfo>());
    auto* info = static_cast<MovieCaptureInfo*>(type->New());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(AsText(&info->mFPS, Member("mFPS")), String("30"));
    EXPECT_EQ(AsText(&info->mCType, Member("mCType")), String("Uncompressed"));
    type->Delete(info);

    // Walks the linked list of operations to its end, so an extra one fails the count as well as
    // the id check.
    int installed = 0;
    for (MetaOperationDescription* op = type->mMetaOperationsList; op != nullptr; op = op->mpNext, ++installed)
        EXPECT_EQ(op->mId, 4);
    EXPECT_EQ(installed, 1);
    EXPECT_EQ(type->mpVTable->CastToConcreteObject, nullptr);
}

TEST(MovieCaptureInfoDescription, TheCompressorConvertsByNameAndKeepsItsValueOnAnUnknownOne)
{
    Meta::InitializeTypes();
    struct Case {
        const char* text;
        int result;
        int32_t value;
    };
    // XVID is the unknown name: its conversion fails and the value stays at 1, which a new object
    // starts with and which reads back as "Uncompressed".
    const Case cases[] = {{"CVID", eMetaOp_Succeed, 2}, {"IV32", eMetaOp_Succeed, 3}, {"MSVC", eMetaOp_Succeed, 4},
                          {"IV50", eMetaOp_Succeed, 5}, {"XVID", eMetaOp_Fail, 1}};
    for (const Case& c : cases) {
        // A fresh capture and a fresh object for each case keep one case's message or value out of
        // the next.
        ConsoleCapture console;
        MovieCaptureInfo info;
        String text(c.text);
        EXPECT_EQ(Meta::PerformOperation(&info.mCType, Member("mCType")->GetMemberClassDescription(), Member("mCType"),
                                         eMetaOp_FromString, &text),
                  c.result)
            << c.text;
        EXPECT_EQ(info.mCType.mVal, c.value) << c.text;
        EXPECT_EQ(AsText(&info.mCType, Member("mCType")), String(c.result == eMetaOp_Fail ? "Uncompressed" : c.text));
        const std::string message =
            std::string("MetaOperation_FromString: EnumCompressorType - Enum value \"") + c.text + "\" not found!";
        EXPECT_EQ(console.Count(message), c.result == eMetaOp_Fail ? 1u : 0u) << c.text;
    }
}

TEST(MovieCaptureInfoDescription, ADefaultOneIsStoredMemberByMember)
{
    Meta::InitializeTypes();
    streamtest::ScratchFolder folder;  // where write streams may open
    MovieCaptureInfo info;
    // Little-endian, 0x1e is the rate of 30. The 0x08 is the block's size, its own four bytes plus
    // four of value, and 0x01 is the uncompressed setting.
    const Bytes body = WriteBody(info);
    // The frame rate as a bare number, then the compressor in a block of its own.
    EXPECT_EQ(body, (Bytes{0x1e, 0, 0, 0, 0x08, 0, 0, 0, 0x01, 0, 0, 0}));

    // Both values differ from the defaults, so a read that changed nothing would fail the checks
    // below.
    MovieCaptureInfo changed;
    changed.mFPS = 15;
    changed.mCType.mVal = MovieCaptureInfo::eIV50;
    MetaStream out;
    ASSERT_TRUE(out.Open(String("c:\\save\\capture.bin"), MetaStream::eMode_Write));
    ASSERT_NE(Meta::PerformOperation(&changed, GetMetaClassDescription<MovieCaptureInfo>(), nullptr,
                                     eMetaOp_Serialize, &out),
              eMetaOp_Fail);
    const Bytes file = streamtest::CloseIntoBytes(out);
    MetaStream in;
    ASSERT_TRUE(streamtest::OpenBytes(in, file));
    MovieCaptureInfo read;
    // The same operation that wrote the object now fills it, because the stream was opened for
    // reading.
    ASSERT_NE(Meta::PerformOperation(&read, GetMetaClassDescription<MovieCaptureInfo>(), nullptr, eMetaOp_Serialize,
                                     &in),
              eMetaOp_Fail);
    EXPECT_EQ(read.mFPS, 15);
    EXPECT_EQ(read.mCType.mVal, MovieCaptureInfo::eIV50);
}

} // namespace
