-- The game loop's part of the demo game: coroutines resumed at each frame and
-- at each tick, keys bound to events, and an automatic exit after
-- `demoSeconds` seconds of game time when the command line gives one (for
-- example: QvLauncher qvlauncher.lua demoSeconds=3).
--
-- Run it from the game's "main" (it needs the game's Lua classes):
--     dofile(__CONFIG_DIR_PATH .. "gameloop.lua").start()

local GameLoopDemo = {}

-- OIS key codes and the demo's event ids.
local KC_ESCAPE, KC_SPACE, KC_P = 1, 57, 25
local EVENT_QUIT, EVENT_JUMP, EVENT_PAUSE = 1, 2, 3
local PRESSED = 2

local function say(...)
    if demo_verbose then print("demo:", ...) end
end

function GameLoopDemo.start()
    local stats = { frames = 0, ticks = 0, elapsed = 0, jumps = 0 }
    GameLoopDemo.stats = stats
    local seconds = tonumber(demoSeconds)
    say("game loop started" .. (seconds and (", leaving after " .. seconds .. " s") or ""))

    -- Every frame: count frames and game time; leave after demoSeconds.
    GameManager.registerThread(GameManager.newThread(function()
        while true do
            local dt = GameManager.wait()
            stats.frames = stats.frames + 1
            stats.elapsed = stats.elapsed + dt
            if seconds and stats.elapsed >= seconds then
                say(string.format("%d frames, %d ticks, %d jumps in %.2f s",
                                  stats.frames, stats.ticks, stats.jumps, stats.elapsed))
                GameManager.exit()
                return
            end
        end
    end), "AtEachFrame")

    -- Every tick (config.tickFrequency per second).
    GameManager.registerThread(GameManager.newThread(function()
        while true do
            GameManager.wait()
            stats.ticks = stats.ticks + 1
        end
    end), "AtEachTick")

    -- Escape quits, space jumps, P toggles the game pause.
    GameManager.bindButtonEvent(EVENT_QUIT, "Keyboard", KC_ESCAPE, 0)
    GameManager.bindButtonEvent(EVENT_JUMP, "Keyboard", KC_SPACE, 0)
    GameManager.bindButtonEvent(EVENT_PAUSE, "Keyboard", KC_P, 0)
    GameManager.registerButtonEventThread(GameManager.newThread(function()
        GameManager.wait()
        say("escape pressed")
        GameManager.exit()
    end), EVENT_QUIT, PRESSED)
    GameManager.registerButtonEventThread(GameManager.newThread(function()
        while true do
            GameManager.wait()
            stats.jumps = stats.jumps + 1
            say("jump", stats.jumps)
        end
    end), EVENT_JUMP, PRESSED)
    local paused = false
    GameManager.registerButtonEventThread(GameManager.newThread(function()
        while true do
            GameManager.wait()
            paused = not paused
            if paused then GameManager.pauseGame() else GameManager.resumeGame() end
        end
    end), EVENT_PAUSE, PRESSED)
    return stats
end

return GameLoopDemo
