-- Objects of kinds the room had not shown: once the depth of field's picture is kept, a skinned
-- figure joins the room side-on to the camera, its neck bowing under "demo_figure_sway.anm", and
-- a plaque with a normal map and an environment map hangs by the left wall. A marker hangs from
-- the figure's head bone, so the demo can say where the head looks: then "demo_figure_look.chore"
-- turns the head toward the camera, the demo says how far it turned, and one picture is kept with
-- the sway held still. The navigation camera waits for the picture.
local function DegreesOffCamera(agent)
    local at = AgentGetWorldPos(agent)
    local camera = AgentGetWorldPos("Camera")
    local forward = AgentGetForwardVec(agent, true)
    local to = {x = camera.x - at.x, y = camera.y - at.y, z = camera.z - at.z}
    local length = math.sqrt(to.x * to.x + to.y * to.y + to.z * to.z)
    local cosine = (forward.x * to.x + forward.y * to.y + forward.z * to.z) / length
    return math.deg(math.acos(math.max(-1, math.min(1, cosine))))
end

DemoTimedStep(function()
    while not DemoFocusPictureKept do
        Yield()
    end
    AgentCreate("Demo Figure", "demo_figure.prop", {x = 1.6, y = 0, z = 3}, {x = 0, y = -90, z = 0}, "demo.scene")
    AgentCreate("Demo Plaque", "demo_plaque.prop", {x = -2.4, y = 1.3, z = 3.5}, {x = 0, y = -35, z = 0}, "demo.scene")
    AgentCreate("Demo Figure Gaze", "module_null.prop", {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, "demo.scene")
    -- The agents' modules come with their set-up at the next frame.
    Yield()
    local function Loads(texture)
        return TextureGetMipMapping(texture) ~= nil
    end
    print(string.format("Demo: the plaque's mesh has %d vertices; its normal map loads: %s, its environment map: %s",
                        MeshGetVertCount("demo_plaque.d3dmesh"), tostring(Loads("demo_plaque_bump.d3dtx")),
                        tostring(Loads("demo_plaque_env.d3dtx"))))
    AgentAttachToNode("Demo Figure Gaze", "Demo Figure", "head", false)
    local sway = PlayAnimationLooping("Demo Figure", "demo_figure_sway.anm")
    Yield()
    Yield()
    local before = DegreesOffCamera("Demo Figure Gaze")
    local look = ChorePlay("demo_figure_look.chore")
    ControllerSetLooping(look, true)
    repeat
        Yield()
    until ControllerGetTime(look) > 0
    -- The sway held at its start, so the picture does not depend on how fast frames came.
    ControllerPause(sway)
    ControllerSetTime(sway, 0)
    Yield()
    Yield()
    local after = DegreesOffCamera("Demo Figure Gaze")
    print(string.format("Demo: the figure's head looked %.0f degrees away from the camera, %.0f once its look-at played",
                        before, after))
    DemoShot("demo_objects_shot.png")
    Yield()
    print("Demo: the skinned figure and the mapped plaque were kept in a picture")
    DemoObjectPicturesKept = true
end)
