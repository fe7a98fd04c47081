-- The demo level. At the first frame it is linked behind the loading screen
-- (one package), then it comes to life: crates fall on the ground and knock
-- (their collisions reach Lua and play a sound), an orb follows a path, the
-- music plays, a voice speaks its subtitled lines, and keys play the
-- cut-scene, the dialog, the music, save and load the player's place, and
-- reset the game. A menu drawn by a movie over the level plays the
-- cut-scene, the dialog and the music too (demoMenu.lua).
--
-- Run it from the game's start (it needs the game's Lua classes):
--     dofile(__CONFIG_DIR_PATH .. "level/demoLevel.lua").start(demo, game)

local DemoLevel = {}

-- OIS key codes and the level's event ids.
local KC_C, KC_T, KC_M, KC_R, KC_F5, KC_F9 = 46, 20, 50, 19, 63, 67
local EVENT_CUTSCENE, EVENT_DIALOG, EVENT_MUSIC, EVENT_RESET, EVENT_SAVE, EVENT_LOAD = 20, 21, 22, 23, 24, 25
local PRESSED = 2

local MAX_CRATES, DROP_PERIOD = 10, 1.5

local function say(...)
    if demo_verbose then print("demo:", ...) end
end

local function everyFrame(body)
    GameManager.registerThread(GameManager.newThread(function()
        while true do body(GameManager.wait()) end
    end), "AtEachFrame")
end

local function onKey(event, key, action)
    GameManager.bindButtonEvent(event, "Keyboard", key, 0)
    GameManager.registerButtonEventThread(GameManager.newThread(function()
        while true do
            GameManager.wait()
            action()
        end
    end), event, PRESSED)
end

-- Crates: physical bodies in group 2 that the visuals follow. Group 1 (the
-- level) and group 2 collide, and crates collide with each other.
local function startCrates(state)
    local interactions = InteractionsManager
    interactions.declareCollision(interactions.getCollisionGroup(1), interactions.getCollisionGroup(2))
    interactions.setSelfCollision(interactions.getCollisionGroup(2), true)
    local thud = SoundManager.instanciateSoundFromTemplate("demoThud")
    state.thud = thud
    state.crates = {}
    state.knocks = 0
    local made = 0

    -- A crate knocks when it lands; resting on the ground, it touches it
    -- every frame and stays silent.
    local function knockWhenItLands(crate)
        InteractionsManager.registerCollisionThread(GameManager.newThread(function()
            while true do
                GameManager.wait()
                state.knocks = state.knocks + 1
                if crate.falling then
                    crate.falling = false
                    thud:play()
                end
            end
        end), crate.body)
    end

    local function place(crate, x, y, z)
        local controller = crate.body:disableAndGetController()
        controller:setTranslationInWorld3f(x, y, z)
        controller:setRotationInWorld3f(math.random(), 1, math.random(), math.random() * 3)
        controller:setLinearVelocityInWorld3f(0, 0, 0)
        controller:setAngularVelocityInWorld3f(0, 0, 0)
        crate.body:enable()
        crate.falling = true
    end

    local function drop()
        local x, y, z = math.random() * 8 - 4, 9 + math.random() * 3, math.random() * 4 - 4
        if #state.crates < MAX_CRATES then
            made = made + 1
            local crate = { body = InteractionsManager.instantiatePhysicalFromTemplate("demoCrateBody") }
            place(crate, x, y, z)
            crate.visual = VisualManager._instantiate("demoCrate", "demoCrate" .. made, Vector3.new(x, y, z),
                                                      Vector3.new(0, 1, 0), 0)
            crate.visual:setMaterialByName(0, "Demo/Crate")
            crate.tie = TieManager.tiePhysicalVisual(crate.body, crate.visual)
            knockWhenItLands(crate)
            table.insert(state.crates, crate)
        else
            -- The oldest crate falls again from the sky.
            local crate = table.remove(state.crates, 1)
            place(crate, x, y, z)
            table.insert(state.crates, crate)
        end
    end

    for _ = 1, 4 do drop() end
    local sinceDrop = 0
    everyFrame(function(dt)
        sinceDrop = sinceDrop + dt
        if sinceDrop >= DROP_PERIOD then
            sinceDrop = 0
            drop()
        end
    end)
end

-- The orb goes round the level along the path, once in twelve seconds.
local function startOrb(state)
    local path = SplineManager.get("demoPath")
    local orb = VisualManager._instantiate("demoOrb", "demoOrb", path:interpolate(0), Vector3.new(0, 1, 0), 0)
    orb:setMaterialByName(0, "Demo/Orb")
    orb:setScale3f(0.6, 0.6, 0.6)
    state.orb = orb
    local t = 0
    everyFrame(function(dt)
        t = (t + dt / 12) % 1
        orb:setPosition(path:interpolate(t))
        orb:yaw(dt * 2)
    end)
end

local function startSounds(state)
    local music = SoundManager.getPlayList("demoMusic")
    music:setLoop(true)
    music:setGain(0.6)
    music:play(2)
    state.music = music
    state.dialog = SoundManager.getDialog("demoDialog")
    state.actions.music = function()
        if music:isPlaying() then music:stop(1) else music:play(1) end
        say("music", music:isPlaying() and "on" or "off")
    end
    state.actions.dialog = function()
        state.dialog:play()
        say("dialog")
    end
    onKey(EVENT_MUSIC, KC_M, state.actions.music)
    onKey(EVENT_DIALOG, KC_T, state.actions.dialog)
    -- The subtitles overlay starts hidden: the dialog's markers fill its
    -- line and show or hide it, once the overlay itself is shown.
    SubtitlesManager.setVisible(true)
    -- The voice greets the player once the level is up.
    local waited = 0
    GameManager.registerThread(GameManager.newThread(function()
        while waited < 2 do waited = waited + GameManager.wait() end
        state.actions.dialog()
    end), "AtEachFrame")
end

local function startCutSceneKey(state)
    state.actions.cutscene = function()
        local cut = RTCManager.get("demoCut")
        state.cut = cut
        cut:setStopCallback(function() say("cut-scene over") end)
        cut:setMarkersCallback("halfway", function() state.thud:play() end)
        cut:play()
        say("cut-scene")
    end
    onKey(EVENT_CUTSCENE, KC_C, state.actions.cutscene)
end

-- F5 keeps the player's place in the struct and writes slot 0; F9 reads the
-- slot back and puts the player there.
local function startSaveKeys(state, demo, game)
    onKey(EVENT_SAVE, KC_F5, function()
        if not demo.player then return end
        game.playerPosition = demo.player.position()
        SaveManager.saveData(0, game)
        local written, why = SaveManager.writeData()
        say("saved", written, why or "")
    end)
    onKey(EVENT_LOAD, KC_F9, function()
        if not demo.player or not SaveManager.existDatas() then return end
        SaveManager.readData()
        SaveManager.loadData(0, game)
        demo.player.placeAt(game.playerPosition)
        say("loaded")
    end)
    onKey(EVENT_RESET, KC_R, function()
        say("reset")
        GameManager.resetGame("reset")
    end)
end

function DemoLevel.start(demo, game)
    -- Handles own what they hold: a global keeps the level's objects.
    -- actions: what keys and the menu's buttons do, by name.
    local state = { actions = {} }
    demoLevel = state
    -- The level links at the first frame, behind the loading screen (the
    -- intro, when it plays, has ended by then).
    GameManager.registerThread(GameManager.newThread(function()
        GameManager.wait()
        LoadingManager.start("")
        PackageManager.get("DemoLevel"):link()
        LoadingManager.stop()
        state.level = DecorManager.get("demoLevel")
        startCrates(state)
        startOrb(state)
        startSounds(state)
        startCutSceneKey(state)
        startSaveKeys(state, demo, game)
        state.menu = dofile(__CONFIG_DIR_PATH .. "level/demoMenu.lua").start(state.actions, say)
        say("level linked")
    end), "AtEachFrame")
    return state
end

return DemoLevel
