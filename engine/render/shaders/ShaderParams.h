#pragma once
// What programs read of the thing they draw is one interface for the pixel and vertex programs
// alike; see render/mesh/ShaderParams.h.

#include "render/mesh/ShaderParams.h"
