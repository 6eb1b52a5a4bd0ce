#pragma once
// The older dialogs' resource lives with the other scripted-dialog elements.

#include "dialog/scripted/DialogResource.h"
