-- The player: the animated character, walked and turned with the keyboard
-- (W A S D or the arrow keys, Space to jump), with sparks tied to its back
-- and the default camera following it. The tint effect is switched on when
-- the command line asks for it (QvLauncher qvlauncher.lua demoTint=true).
--
-- Run it from the game's start:
--     dofile(__CONFIG_DIR_PATH .. "visuals/demoPlayer.lua").start()

local DemoPlayer = {}

-- OIS key codes and the player's event ids.
local KC_W, KC_A, KC_S, KC_D, KC_SPACE = 17, 30, 31, 32, 57
local KC_UP, KC_LEFT, KC_DOWN, KC_RIGHT = 200, 203, 208, 205
local EVENT_FORWARD, EVENT_BACK, EVENT_LEFT, EVENT_RIGHT, EVENT_JUMP = 10, 11, 12, 13, 14
local PRESSED, HELD, RELEASED = 2, 4, 8

local WALK_SPEED, TURN_SPEED, WALLS = 4, 2.2, 14

local function say(...)
    if demo_verbose then print("demo:", ...) end
end

local function bindKeys(event, keys)
    for _, key in ipairs(keys) do GameManager.bindButtonEvent(event, "Keyboard", key, 0) end
end

function DemoPlayer.start()
    local character = VisualManager._instantiate("demoCharacter", "demoCharacter", Vector3.new(0, 0, 6),
                                                 Vector3.new(0, 1, 0), 0)
    -- Handles own what they hold: once Lua collects them, the character, its
    -- sparks and their tie go. The game start drops this module, so a global
    -- keeps them.
    demoPlayer = { character = character }
    demoCharacter = character
    character:addAnimationBank("demoCharacterJump")

    -- Idle until the player walks; the walk fades in and out over 0.3 s.
    local animator = character:animator()
    animator:beginSequence()
    animator:setWeight("Walk", 0, 0)
    animator:enable("Walk", "LoopMode")
    animator:setWeight("Idle", 1, 0)
    animator:enable("Idle", "LoopMode")
    animator:action(function() say("walking") end)
    animator:endSequence()

    -- Sparks rise from the character's back, following the bone "Spine".
    local sparks = ParticleEmitterManager.instanciateFromTemplate("demoSparks", "demoPlayerSparks")
    sparks:startLoop()
    demoPlayer.sparks = sparks
    demoPlayer.sparksTie = TieManager.tieVisualBoneParticleEmitter(character, "Spine", sparks, true, false)

    -- Which movement keys are down: pressed and held set, released clears.
    local down = {}
    bindKeys(EVENT_FORWARD, { KC_W, KC_UP })
    bindKeys(EVENT_BACK, { KC_S, KC_DOWN })
    bindKeys(EVENT_LEFT, { KC_A, KC_LEFT })
    bindKeys(EVENT_RIGHT, { KC_D, KC_RIGHT })
    GameManager.registerButtonEventsThread(GameManager.newThread(function()
        while true do
            local state, event = GameManager.wait()
            down[event] = state ~= RELEASED
        end
    end), { EVENT_FORWARD, EVENT_BACK, EVENT_LEFT, EVENT_RIGHT }, PRESSED + HELD + RELEASED)

    bindKeys(EVENT_JUMP, { KC_SPACE })
    GameManager.registerButtonEventThread(GameManager.newThread(function()
        while true do
            GameManager.wait()
            animator:beginSequence()
            animator:setTimePosition("Jump", 0, 0)
            animator:setWeight("Jump", 1, 0)
            animator:enable("Jump", "AutoMode")
            animator:wait(0.8)
            animator:setWeight("Jump", 0, 0.2)
            animator:endSequence()
        end
    end), EVENT_JUMP, PRESSED)

    local position, heading, walking = Vector3.new(0, 0, 6), 0, false
    local camera = CameraManager.getDefaultCamera()
    camera:setNearClipDistance(0.1)
    camera:setFarClipDistance(200)

    local function place()
        character:setPosition(position)
        character:setRotationInWorld3f(0, 1, 0, heading)
        -- Behind and above the character, looking a little ahead of it.
        local sx, cz = math.sin(heading), math.cos(heading)
        camera:setPosition(Vector3.new(position.x + 8 * sx, position.y + 5, position.z + 8 * cz))
        camera:lookAt(Vector3.new(position.x - 4 * sx, position.y + 0.5, position.z - 4 * cz))
    end
    place()

    GameManager.registerThread(GameManager.newThread(function()
        while true do
            local dt = GameManager.wait()
            local turn = (down[EVENT_LEFT] and 1 or 0) - (down[EVENT_RIGHT] and 1 or 0)
            local move = (down[EVENT_FORWARD] and 1 or 0) - (down[EVENT_BACK] and 1 or 0)
            heading = heading + turn * TURN_SPEED * dt
            local step = move * WALK_SPEED * dt
            local x = math.max(-WALLS, math.min(WALLS, position.x - math.sin(heading) * step))
            local z = math.max(-WALLS, math.min(WALLS, position.z - math.cos(heading) * step))
            position = Vector3.new(x, 0, z)
            place()
            local nowWalking = move ~= 0 or turn ~= 0
            if nowWalking ~= walking then
                walking = nowWalking
                animator:beginParallel()
                animator:setWeight("Walk", walking and 1 or 0, 0.3)
                animator:setWeight("Idle", walking and 0 or 1, 0.3)
                animator:endParallel()
            end
        end
    end), "AtEachFrame")

    if demoTint then
        PostFXManager.enable("Demo/Tint")
        say("tint effect on")
    end
    say("character placed, walk animation running")

    demoPlayer.position = function() return position end
    demoPlayer.placeAt = function(where)
        position = Vector3.new(where.x, 0, where.z)
        place()
    end
    return demoPlayer
end

return DemoPlayer
