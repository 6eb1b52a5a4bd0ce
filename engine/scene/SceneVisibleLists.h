#pragma once
// What of a scene is visible to a pass, as lists the renderer walks: the render objects in layer
// order whose agents are not hidden, and the agents of the scene's informations that exist and
// are not hidden. Both are read live, one step at a time, so that an object may leave the list
// behind the one being drawn, as it may while the scene drew them itself.
//
// Main thread only.

#include "scene/Agent.h"
#include "scene/RenderObjectInterface.h"
#include "scene/Scene.h"

class VisibleRenderObjects {
public:
    using List = LinkedList<RenderObjectInterface, 0>;

    class Iterator {
    public:
        explicit Iterator(RenderObjectInterface* object) : mpObject(Skip(object)) {}
        RenderObjectInterface* operator*() const { return mpObject; }
        Iterator& operator++()
        {
            mpObject = Skip(List::Next(mpObject));
            return *this;
        }
        bool operator!=(const Iterator& other) const { return mpObject != other.mpObject; }

    private:
        static RenderObjectInterface* Skip(RenderObjectInterface* object)
        {
            while (object != nullptr && object->IsAgentHidden())
                object = List::Next(object);
            return object;
        }
        RenderObjectInterface* mpObject;
    };

    explicit VisibleRenderObjects(const Scene& scene) : mpHead(scene.GetRenderObjects().GetHead()) {}
    Iterator begin() const { return Iterator(mpHead); }
    Iterator end() const { return Iterator(nullptr); }

private:
    RenderObjectInterface* mpHead;
};

class VisibleAgents {
public:
    using List = Scene::AgentInfoList;

    class Iterator {
    public:
        explicit Iterator(Scene::AgentInfo* info) : mpInfo(Skip(info)) {}
        Agent* operator*() const { return mpInfo->mpAgent.Get(); }
        Iterator& operator++()
        {
            mpInfo = Skip(List::Next(mpInfo));
            return *this;
        }
        bool operator!=(const Iterator& other) const { return mpInfo != other.mpInfo; }

    private:
        static Scene::AgentInfo* Skip(Scene::AgentInfo* info)
        {
            while (info != nullptr && (info->mpAgent.Get() == nullptr || info->mpAgent->IsHidden()))
                info = List::Next(info);
            return info;
        }
        Scene::AgentInfo* mpInfo;
    };

    explicit VisibleAgents(const Scene& scene) : mpHead(scene.GetAgentList().GetHead()) {}
    Iterator begin() const { return Iterator(mpHead); }
    Iterator end() const { return Iterator(nullptr); }

private:
    Scene::AgentInfo* mpHead;
};
