#pragma once
// Skeletons for tests: joints made by hand, written by the engine's own serializer, and the same
// file in its plain form (magic "ERTM", the version table the writer recorded, the body), whose
// bytes a test can cut or change.

#include "../meta/MetaSerializeTestUtil.h"

#include "scene/Skeleton.h"

#include <string>
#include <vector>

namespace scenetest {

struct JointSpec {
    const char* mName;
    int32_t mParent;
    std::vector<std::pair<std::string, float>> mGroups = {};
};

inline Skeleton MakeSkeleton(const std::vector<JointSpec>& joints)
{
    Skeleton skeleton;
    for (size_t i = 0; i < joints.size(); ++i) {
        Skeleton::Entry entry;
        entry.mJointName = Symbol(joints[i].mName);
        entry.mParentIndex = joints[i].mParent;
        if (joints[i].mParent >= 0 && size_t(joints[i].mParent) < joints.size())
            entry.mParentName = Symbol(joints[joints[i].mParent].mName);
        entry.mLocalPos = Vector3(float(i), 2.0f * float(i), -1.0f);
        entry.mLocalQuat = Quaternion(0.0f, 0.6f, 0.0f, 0.8f);
        entry.mRestXform = Transform(Quaternion(0.6f, 0.0f, 0.0f, 0.8f), Vector3(1.0f, 0.0f, float(i)));
        entry.mAnimTranslationScale = Vector3(0.5f, 0.5f, 0.5f);
        entry.mFlags = Flags(int32_t(i) + 1);
        for (const auto& [group, weight] : joints[i].mGroups)
            entry.mResourceGroupMembership[String(group.c_str())] = weight;
        skeleton.mEntries.AppendElement(entry);
    }
    return skeleton;
}

// The file the engine writes for the skeleton (through a scratch file of that name in the
// mounted folder, which stays there).
inline streamtest::Bytes WriteSkeleton(const streamtest::ScratchFolder& folder, const char* name, Skeleton& skeleton)
{
    const std::string path = std::string("c:\\save\\") + name;
    if (metatest::WriteObject(path.c_str(), &skeleton, GetMetaClassDescription<Skeleton>()) != eMetaOp_Succeed)
        return {};
    return streamtest::ReadHostFile(folder.Host(name));
}

// The plain form of a stream file and where its body starts.
struct PlainFile {
    streamtest::Bytes mBytes;
    size_t mBodyStart = 0;
};

inline PlainFile Plain(const streamtest::Bytes& file)
{
    PlainFile plain;
    MetaStream in;
    if (!streamtest::OpenBytes(in, file))
        return plain;
    plain.mBytes = {'E', 'R', 'T', 'M'};
    streamtest::PutU32(plain.mBytes, uint32_t(in.GetVersionInfoCount()));
    for (int i = 0; i < in.GetVersionInfoCount(); ++i) {
        streamtest::PutU64(plain.mBytes, in.GetVersionInfo(i).mTypeSymbolCrc);
        streamtest::PutU32(plain.mBytes, in.GetVersionInfo(i).mVersionCrc);
    }
    plain.mBodyStart = plain.mBytes.size();
    streamtest::Bytes body(size_t(in.GetRemainingBytes()));
    if (!body.empty() && in.ReadData(body.data(), int(body.size())) != int(body.size()))
        return PlainFile();
    plain.mBytes.insert(plain.mBytes.end(), body.begin(), body.end());
    return plain;
}

} // namespace scenetest
