-- The movie: the scene's television plays demo_tv.nut once from the moment the scene opens; its
-- "Movie playing" key turns false by itself after the last frame. The boot thread waits for that.
DemoMovieEnded = false

local function Television()
    for _, agent in ipairs(SceneGetAgents("demo.scene") or {}) do
        if agent.mProps ~= nil and PropertyGet(agent.mProps, "Movie name") == "demo_tv.nut" then
            return agent.mProps
        end
    end
end

ThreadStart(function()
    local props = nil
    while props == nil do
        Yield()
        props = Television()
    end
    while PropertyGet(props, "Movie playing") do
        Yield()
    end
    print("Demo: the movie played to its end")
    DemoMovieEnded = true
end)
