-- The scene: opened at the next scene frame, which then calls DemoSceneOpened; its agents are
-- listed by name and its camera is the one the scene agent names.
function DemoSceneOpened()
    print("Demo: scene demo.scene has agents " .. table.concat(SceneGetAgentNames("demo.scene"), ", "))
    if SceneGetCamera("demo.scene") ~= nil then
        print("Demo: the scene has an active camera")
    end
end

SceneOpen("demo.scene", "DemoSceneOpened")
