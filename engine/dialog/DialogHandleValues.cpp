// The mixers of the dialog resources' handles: scripted dialogs and dialog graphs.
#include "animation/HandleValueFamily.h"
#include "dialog/graph/Dlg.h"
#include "dialog/scripted/DialogResource.h"

namespace {

HandleMixerRegistration<DialogResource> sDialogMixer;
HandleMixerRegistration<Dlg> sGraphMixer;

} // namespace
