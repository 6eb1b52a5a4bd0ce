-- The game logic takes the demo's door as its parent. The door rule runs once: the first run of
-- the rule set finds the door locked and knocks, the second finds the rule inactive.
GameLogicSet("demo_logic.prop")
RulesExecute("demo")
RulesExecute("demo")
local logic = GameLogicGet()
print("Demo: the door was knocked on: " .. tostring(logic["Door Knocked"]) .. ", open: " ..
      tostring(logic["Door Open"]))
