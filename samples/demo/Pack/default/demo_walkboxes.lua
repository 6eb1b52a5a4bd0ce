-- The floor: the demo's walk boxes (two quads, x 0..4 and 6..8) answer where the floor lies under
-- a point and whether a point is on it.
local floor = WalkBoxesPosOnWalkBoxes(Vector(1, 3, 1), 0, "demo.wbox")
print(string.format("Demo: the floor under (1, 3, 1) is at %.2f %.2f %.2f", floor.x, floor.y, floor.z))
print("Demo: (5, 0, 1) is on the floor: " .. tostring(WalkBoxesValidatePosition("demo.wbox", Vector(5, 0, 1))))
print("Demo: (7, 0, 1) is on the floor: " .. tostring(WalkBoxesValidatePosition("demo.wbox", Vector(7, 0, 1))))
