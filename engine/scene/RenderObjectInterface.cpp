#include "scene/RenderObjectInterface.h"

#include "scene/Agent.h"
#include "scene/Scene.h"

RenderObjectInterface::RenderObjectInterface(Scene* scene, Agent* agent, int32_t renderLayer)
    : mRenderLayer(renderLayer), mpScene(scene), mpAgent(agent)
{
    if (mpScene != nullptr)
        mpScene->AddRenderObject(this);
}

RenderObjectInterface::~RenderObjectInterface()
{
    if (mpScene != nullptr)
        mpScene->RemoveRenderObject(this);
}

void RenderObjectInterface::SetRenderLayer(int32_t layer)
{
    if (mpScene != nullptr)
        mpScene->RemoveRenderObject(this);
    mRenderLayer = layer;
    if (mpScene != nullptr)
        mpScene->AddRenderObject(this);
}

bool RenderObjectInterface::IsAgentHidden() const
{
    return mpAgent != nullptr && mpAgent->IsHidden();
}
