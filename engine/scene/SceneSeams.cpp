#include "scene/SceneSeams.h"

SceneSeams& SceneSeams::Get()
{
    static SceneSeams sSeams;
    return sSeams;
}

void ResetSceneSeams()
{
    SceneSeams::Get() = SceneSeams();
}
