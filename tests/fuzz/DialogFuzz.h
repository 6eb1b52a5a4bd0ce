#pragma once
// What the dialog harnesses share: a text writer that drops what it is given, storing an object
// again into a stream that is thrown away, and the one-time set-up of types and test rules.
#include "../dialog/DialogTestTypes.h"
#include "../joints/ScopedJoints.h"

#include "chore/ChoreJoints.h"
#include "dialog/DialogRuleLinks.h"

#include "dialog/graph/DlgTextWriter.h"
#include "foundation/DebugOutput.h"
#include "meta/MetaStream.h"
#include "meta/MetaTypeRegistration.h"

namespace dialogfuzz {

class NullWriter : public DlgTextWriter {
public:
    void Write(const String&, PropertySet&) override {}
};

inline void StoreAgain(void* object, MetaClassDescription* type)
{
    MetaStream out;
    if (out.Open(String("fuzz_out.bin"), MetaStream::eMode_Write)) {
        Meta::PerformOperation(object, type, nullptr, eMetaOp_Serialize, &out);
        out.Discard();
    }
}

inline void PrepareOnce()
{
    static const bool sReady = [] {
        DebugOutputSetEcho(false);
        Meta::InitializeTypes();
        // A rule made while reading reads the game's logic, which the dialogs keep.
        static ScopedJoints<ChoreJoints> sChoreJoints;
        sChoreJoints->GetGameLogic = &DialogRuleLinks::CurrentGameLogic;
        dlgtest::RegisterTestTypes();
        return true;
    }();
    (void)sReady;
}

} // namespace dialogfuzz
