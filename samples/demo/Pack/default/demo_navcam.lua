-- The navigation camera: the scene's camera is a navigation camera that keeps still until the
-- pictures of the sign, the after effects, the depth of field and the figure are kept and the
-- walker has stood still after its walk. Then it moves towards its home above the room's front
-- and follows the walker, which walks back to where it started; the camera says where it looks
-- every 0.15 s of game time of that walk (however long its frames take) and, once the walker
-- stands again, whether it has come to rest.
DemoTimedStep(function()
    -- Two frames standing: the walker step's own reports of its walk have ended by then.
    local standing = 0
    while standing < 2 do
        if DemoSignPictureKept and DemoAfterEffectPicturesKept and DemoFocusPictureKept and DemoObjectPicturesKept and AgentExists("Demo Walker") and not PathAgentIsPathing("Demo Walker") then
            standing = standing + 1
        else
            standing = 0
        end
        Yield()
    end
    CameraSetNavHome("Camera", 2, 3, -4)
    CameraSetNavTarget("Camera", "Demo Walker")
    CameraSetNavMode("Camera", "eLookAt")
    PathAgentSetSpeedScale("Demo Walker", 1)
    PathAgentTo("Demo Walker", {x = 1, y = 0, z = 1})
    local nextLook = GetTotalTime()
    while PathAgentIsPathing("Demo Walker") do
        if GetTotalTime() >= nextLook then
            local forward = AgentGetForwardVec("Camera")
            print(string.format("Demo: camera looks along %.3f %.3f", forward.x, forward.z))
            nextLook = GetTotalTime() + 0.15
        end
        Yield()
    end
    -- The camera eases in over some frames after the walker stops.
    for wait = 1, 300 do
        if CameraGetSettled("Camera") then
            break
        end
        Yield()
    end
    print("Demo: camera settled " .. tostring(CameraGetSettled("Camera")))
    -- The camera lets the walker go: a game restored from a save without the walker has no
    -- target to look for.
    AgentSetProperty("Camera", "NavCam - Target Agent", "")
end)
