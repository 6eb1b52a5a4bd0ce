-- The demo's picture step: draws a picture over the whole window and keeps that frame as a PNG
-- file in the user-data folder instead of showing it.
DemoShot("demo_shot.png")
RenderFullscreenTexture("demo_picture.d3dtx")
print("Demo: the picture was drawn over the window; rendering: " .. tostring(RenderIsRendering()))
