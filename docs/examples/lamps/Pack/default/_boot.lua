-- Lamps: a white wall 6 wide and 4 high lit by a sun, three coloured lamps and three candles.
-- The sun (a directional light) and the lamps are class sets the resource writer made; the candles
-- are the module's lights, given a short reach here. The candles stand nearer to the wall than
-- the lamps but reach none of it, so they take no lamp's place. A picture of the wall is kept at
-- quality level 1, where light is worked out at the wall's vertices, and at level 9, where it is
-- worked out at every pixel. The commands that make its data and run it are in
-- docs/authors-guide.md ("A room of lamps").

local scene = "lamps.scene"
SceneCreate(scene)
SceneOpen(scene, "")

-- The wall's class set, made in the cache only: drawn with the quad the resource writer made.
Create("lamps_wall.prop", false, true)
PropertyAddGlobal("lamps_wall.prop", "module_renderable.prop")
PropertySet("lamps_wall.prop", "D3D Mesh", "wall.d3dmesh")

ThreadStart(function()
    while not SceneIsActive(scene) do
        Yield()
    end
    local camera = AgentCreate("Camera", "module_camera.prop", {x = 0, y = 0, z = -6}, {x = 0, y = 0, z = 0}, scene)
    CameraActivate(camera)
    AgentCreate("Wall", "lamps_wall.prop", {x = 0, y = 0, z = 0}, {x = 0, y = 0, z = 0}, scene)
    -- The sun shines along its agent's +z axis, here tilted 20 degrees down, onto the wall.
    AgentCreate("Sun", "sun.prop", {x = 0, y = 3, z = -8}, {x = 20, y = 0, z = 0}, scene)
    -- Each lamp lights what lies within 2.5 units of it: the part of the wall before it.
    AgentCreate("Red Lamp", "red.prop", {x = 2, y = 0, z = -1}, {x = 0, y = 0, z = 0}, scene)
    AgentCreate("Green Lamp", "green.prop", {x = 0, y = 0, z = -1}, {x = 0, y = 0, z = 0}, scene)
    AgentCreate("Blue Lamp", "blue.prop", {x = -2, y = 0, z = -1}, {x = 0, y = 0, z = 0}, scene)
    -- The candles reach half a unit and stand a unit in front of the wall.
    for n, at in ipairs({{x = 1, y = 1.5, z = -1}, {x = -1, y = 1.5, z = -1}, {x = 0, y = -1.5, z = -1}}) do
        local candle = AgentCreate("Candle " .. n, "module_light.prop", at, {x = 0, y = 0, z = 0}, scene)
        AgentSetProperty(candle, "Light Color", {r = 1, g = 0.8, b = 0.4, a = 1})
        AgentSetProperty(candle, "Light Max Distance", 0.5)
    end
    for _, level in ipairs({1, 9}) do
        RenderSetCurQualityLevel(level)
        Yield()
        local file = "lamps_level" .. level .. ".png"
        ScreenShot(FileGetUserDirectory() .. file)
        Yield()
        print("Lamps: " .. file .. " is the wall at quality level " .. RenderGetCurQualityLevel())
    end
end)
