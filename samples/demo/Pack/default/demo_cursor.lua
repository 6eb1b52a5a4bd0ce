-- The cursor: the demo draws its own cursor from its cursor set, and the crate carries a rollover
-- whose text a game would show while the cursor rests on it.
CursorSet("demo_cursor.prop")
CursorHide(false)

ThreadStart(function()
    while not SceneIsActive("demo.scene") do
        Yield()
    end
    print("Demo: rollover text is " .. tostring(RolloverGetText("Crate")))
end)
