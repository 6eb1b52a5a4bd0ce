-- The after effects. Once the scene is open the crate is marked for the selection dimming; the
-- mark belongs to the crate's after-effect module, and its own "Selectable" key keeps the value
-- its class gave it. Once the sign's picture is kept, the effect quality goes to level 9, where
-- the scene is drawn through the after effects: one picture shows the glow around the crate, the
-- next the rest of the room dimmed by half around it. The toon box keeps out of both pictures,
-- which show the after effects only. Then the demo goes back to level 6, undimmed, shows the box
-- again and lets the camera move.
DemoTimedStep(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    RenderSetAgentSelectableAE("Crate", true)
    print("Demo: the crate is marked for the dimming; its Selectable key stays " ..
          tostring(AgentGetProperty("Crate", "Selectable")))
    while not DemoSignPictureKept do
        Yield()
    end
    AgentHide("Toon Box", true)
    Yield()
    RenderSetCurQualityLevel(9)
    local level = RenderGetCurQualityLevel()
    DemoShot("demo_glow_shot.png")
    Yield()
    RenderSetSelectDimAmountAE(0.5)
    DemoShot("demo_dim_shot.png")
    Yield()
    RenderSetSelectDimAmountAE(0)
    RenderSetCurQualityLevel(6)
    AgentHide("Toon Box", false)
    print("Demo: the glow and the dimming were kept at effect quality level " .. tostring(level))
    DemoAfterEffectPicturesKept = true
end)
