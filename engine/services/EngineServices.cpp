#include "services/EngineServices.h"

#include "app/EngineSeams.h"
#include "app/LanguageConnection.h"
#include "app/LoadingConnection.h"
#include "dialog/DialogRuleLinks.h"
#include "dialog/graph/DlgGraphServices.h"
#include "dialog/graph_runtime/DlgIdleGroup.h"
#include "dialog/scripted/DialogResourceServices.h"
#include "dialog/scripted/DialogRuntimeServices.h"
#include "foundation/SeamCatalog.h"
#include "language/LanguageSeams.h"

namespace EngineServices {

void Install()
{
    // Every seam starts empty, so a second call leaves them as the first did, whatever a test
    // put there in between.
    SeamCatalog::EmptyAll();
    ResetEngineSeams();
    LanguageSeams::Install();
    // Before start-up: the type registration makes language databases, which ask for the project.
    LanguageConnection::Install();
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
}

}  // namespace EngineServices
