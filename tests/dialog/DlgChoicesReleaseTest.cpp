// Letting go of the choices a run offers: stopped first, then released.
#include "DlgRunFixtures.h"

#include <string>
#include <vector>

namespace {

using namespace dlgtest;

class DlgChoicesReleaseTest : public DlgRunTest {};

TEST_F(DlgChoicesReleaseTest, TheChoicesAreStoppedBeforeTheirLastRelease)
{
    DlgNode* node = Add(3);
    Ptr<DlgInstance> run = Start(3);
    run->StopChoicesInstance();
    EXPECT_TRUE(RunLog().empty()) << "nothing without choices";

    run->mpChoicesInstance = node->CreateInstance(run.Get());
    run->StopChoicesInstance();
    EXPECT_EQ(run->mpChoicesInstance, nullptr);
    EXPECT_EQ(RunLog(), (std::vector<std::string>{"stop 3", "gone 3"}));
}

} // namespace
