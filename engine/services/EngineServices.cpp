#include "services/EngineServices.h"

#include "services/EngineWiring.h"

#include "dialog/graph/DlgGraphServices.h"
#include "dialog/scripted/DialogRuntimeServices.h"

namespace EngineServices {

void Install()
{
    // The wiring assigns every table whole, so a second call undoes whatever a test put there.
    JointWiring::Fill();
    // The dialogs' manager and user interface join the frame's periodic list before the first frame.
    DlgGraphServices::Install();
    DialogRuntimeServices::Install();
}

}  // namespace EngineServices
