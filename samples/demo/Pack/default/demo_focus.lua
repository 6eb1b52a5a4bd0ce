-- Depth of field. Once the after effects' pictures are kept, the camera gets depth of field at
-- effect quality level 9 and one picture is kept: the room's back wall and the far floor in focus,
-- the floor nearer the camera blurring towards the bottom of the picture. Then the camera goes
-- back to no depth of field at level 6, and the navigation camera may move.
DemoTimedStep(function()
    while not DemoAfterEffectPicturesKept do
        Yield()
    end
    AgentHide("Toon Box", true)
    AgentSetProperty("Camera", "Depth Of Field - Near", 8)
    AgentSetProperty("Camera", "Depth Of Field Fall Off - Near", 3)
    AgentSetProperty("Camera", "Depth Of Field - Far", 20)
    AgentSetProperty("Camera", "Depth Of Field Fall Off - Far", 4)
    AgentSetProperty("Camera", "Depth Of Field Enabled", true)
    RenderSetCurQualityLevel(9)
    DemoShot("demo_focus_shot.png")
    Yield()
    AgentSetProperty("Camera", "Depth Of Field Enabled", false)
    RenderSetCurQualityLevel(6)
    AgentHide("Toon Box", false)
    print("Demo: the camera's depth of field was kept in a picture, sharp from " ..
          tostring(AgentGetProperty("Camera", "Depth Of Field - Near")) .. " to " ..
          tostring(AgentGetProperty("Camera", "Depth Of Field - Far")))
    DemoFocusPictureKept = true
end)
