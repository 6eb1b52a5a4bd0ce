-- Shading the crate: its sign scrolls and it fades to half, through the agent's mesh object, so
-- its average alpha reads the half it was given.
ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    ShaderSetMoveU("Crate", "demo_sign.d3dtx", 0.25)
    ShaderSetAlphaBuffer("Crate", 0.5)
    -- The key's callback fills the crate's alpha buffer when the frame handles changed keys.
    Yield()
    print(string.format("Demo: the crate's average alpha is %.2f", ShaderGetAverageAlphaBuffer("Crate")))
end)
