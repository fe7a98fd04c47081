-- onLink of the struct "main": starts the demo's game loop, then saves the
-- game into slot 0, writes the slot files, reads them back and loads the
-- slot into the struct again.
local function say(...)
    if demo_verbose then print("demo:", ...) end
end

return function (game)
    local loop = __CONFIG_DIR_PATH and loadfile(__CONFIG_DIR_PATH .. "gameloop.lua")
    if loop then
        loop().start()
    end
    local visuals = __CONFIG_DIR_PATH and loadfile(__CONFIG_DIR_PATH .. "visuals/demoVisuals.lua")
    if visuals then
        local ok, why = pcall(function() visuals().start() end)
        if not ok then print("demo: visuals failed: " .. tostring(why)) end
    end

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
