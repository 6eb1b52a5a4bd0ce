-- The effect quality: pinned to level 6 (shader model 2 at full quality), so that a run does not
-- depend on how many processors the machine has, then read back from the effect system.
RenderSetCurQualityLevel(6)
print("Demo: the effect quality level is " .. tostring(RenderGetCurQualityLevel()))
