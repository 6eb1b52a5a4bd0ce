-- Text over the room: once the scene is open a sign agent with the text module shows a line in
-- the demo's font, wrapped at two hundred units; the demo says how many lines it takes and keeps
-- a picture of the frame.
ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    AgentCreate("Sign", "module_text.prop", {x = 0, y = 1, z = 5}, {x = 0, y = 0, z = 0}, "demo.scene")
    -- The text object comes with the agent's set-up at the next frame.
    Yield()
    TextSetFont("Sign", "demo.font")
    TextSetWidth("Sign", 2)
    TextSetColor("Sign", {r = 1, g = 0.9, b = 0.4, a = 1})
    TextSet("Sign", "A lantern hangs by the cellar door")
    Yield()
    print("Demo: the sign's text takes " .. tostring(TextGetNumLines("Sign")) .. " lines")
    -- The next frame drawn with the sign is kept as a PNG file in the user-data folder.
    DemoShot("demo_text_shot.png")
    Yield()
    DemoSignPictureKept = true
end)
