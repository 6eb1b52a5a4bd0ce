/*
 * Describes the movie capture settings to the meta system: a static registration object passes on
 * a callback, which asks for the class description that InitMetaDescription fills with members and
 * operations.
 */
#include "app/movies/MovieCaptureInfo.h"

#include "meta/MetaIntrinsicTypes.h"
#include "meta/MetaOperations.h"
#include "meta/MetaTypeRegistration.h"

namespace {

void RegisterMovieCaptureInfo()
{
    GetMetaClassDescription<MovieCaptureInfo>();
}

MetaTypeRegistration sMovieCaptureInfo(MetaTypeGroup::Further, &RegisterMovieCaptureInfo);

} // namespace

void MetaType<MovieCaptureInfo>::InitMetaDescription(MetaClassDescription& d)
{
    using M = MovieCaptureInfo;
    // LinkMembers takes the whole array, so its size must match the members initialised below.
    static MetaMemberDescription sMembers[2];
    Meta::InitMember(sMembers[0], "mFPS", offsetof(M, mFPS), 0, &GetMetaClassDescription<int>);
    // The wrapper's description is filled when a walker first resolves the member.
    Meta::InitMember(sMembers[1], "mCType", offsetof(M, mCType), 0, &GetMetaClassDescription<M::EnumCompressorType>);
    Meta::LinkMembers(d, sMembers);
    static MetaOperationDescription sOperations[] = {{4, &Meta::MetaOperation_Return1, nullptr}};
    Meta::InstallOperations(d, sOperations);
}
