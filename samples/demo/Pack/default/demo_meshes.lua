-- The demo's meshes: its room and a box, written at build time; the box's streams are compressed.
local roomVerts = MeshGetVertCount("demo_room.d3dmesh")
local boxVerts = MeshGetVertCount("demo_box.d3dmesh")
print("Demo: the room mesh has " .. tostring(roomVerts) .. " vertices and the box " .. tostring(boxVerts))
