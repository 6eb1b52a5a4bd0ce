/*
 * Holds the renderer's one set of shared matrices, built on first call.
 */
#include "render/mesh/ShaderParams.h"

ShaderSharedMatrices& GetShaderSharedMatrices()
{
    static ShaderSharedMatrices sMatrices;
    return sMatrices;
}
