-- onLink of the struct "main": starts the demo game (its game loop, the
-- player and the level), then saves the game into slot 0, writes the slot
-- files, reads them back and loads the slot into the struct again.
local function say(...)
    if demo_verbose then print("demo:", ...) end
end

local function failed(path, why)
    io.stderr:write("demo: " .. path .. " failed: " .. tostring(why) .. "\n")
end

-- A module of the demo next to the start script (none when the demo's data
-- is read without it, as the entity tests do).
local function module(path)
    if not __CONFIG_DIR_PATH then return nil end
    local chunk, why = loadfile(__CONFIG_DIR_PATH .. path)
    if not chunk then failed(path, why) end
    return chunk
end

local function startModule(path, ...)
    local chunk = module(path)
    if not chunk then return nil end
    local arguments = { ... }
    local ok, result = pcall(function() return chunk().start(unpack(arguments)) end)
    if not ok then failed(path, result) end
    return ok and result or nil
end

return function (game)
    local demo = {}
    startModule("gameloop.lua")
    demo.player = startModule("visuals/demoPlayer.lua")
    demo.level = startModule("level/demoLevel.lua", demo, game)

    say("struct", tostring(game), game.title, "level", game.level, "player", game.player.name)
    local lives = game.player.lives
    SaveManager.saveData(0, game)
    local written, why = SaveManager.writeData()
    say("slots written", written, why or "")
    SaveManager.readData()
    game.player.lives = 0
    SaveManager.loadData(0, game)
    say("slot 0 loaded back: lives", game.player.lives, "of", lives, "exist", SaveManager.existDatas())
    saveRoundTrip = written and game.player.lives == lives
end
