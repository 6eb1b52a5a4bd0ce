#include "services/EngineServices.h"

#include "app/EngineSeams.h"
#include "app/LoadingConnection.h"
#include "dialog/DialogRuleLinks.h"
#include "dialog/graph/DlgGraphServices.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"
#include "dialog/scripted/DialogResourceServices.h"
#include "dialog/scripted/DialogRuntimeServices.h"
#include "foundation/SeamCatalog.h"

namespace EngineServices {

void Install()
{
    // The tables that installs below chain onto start from their defaults, so a second call
    // leaves them as the first did.
    ResetEngineSeams();
    LoadingConnection::Install();
    // The dialog graphs plug into the language and module code, which cannot name them.
    DlgGraphServices::Install();
    // Idle nodes play into the runtime's own kind of idle group.
    DlgIdleGroup::InstallFactory();
    // Rules take the game-logic set; dialogs and lines get rules and the acting-command parser.
    DialogRuleLinks::Install();
    DialogResourceServices::Install();
    // After the graphs' services, so that the runs shut down before the graphs.
    DialogRuntimeServices::Install();
    SeamCatalog::EmptyChosenSeam();
}

}  // namespace EngineServices
