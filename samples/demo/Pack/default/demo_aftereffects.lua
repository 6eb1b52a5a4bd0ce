-- The selection dimming: once the scene is open the crate is marked for it and the rest of the
-- picture is dimmed by half. The mark belongs to the crate's after-effect module; the crate's own
-- "Selectable" key keeps the value its class gave it.
ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    RenderSetSelectDimAmountAE(0.5)
    RenderSetAgentSelectableAE("Crate", true)
    print("Demo: the crate is marked for the dimming; its Selectable key stays " ..
          tostring(AgentGetProperty("Crate", "Selectable")))
end)
