-- The visuals part of the demo: the character walks in place through its
-- animator, the default camera circles it from a coroutine, and the tint
-- effect is switched on when the command line asks for it
-- (QvLauncher qvlauncher.lua demoTint=true).
--
-- Run it from the game's start:
--     dofile(__CONFIG_DIR_PATH .. "visuals/demoVisuals.lua").start()

local DemoVisuals = {}

local function say(...)
    if demo_verbose then print("demo:", ...) end
end

function DemoVisuals.start()
    SceneManager_SetAmbientLight(ColourValue.new(0.7, 0.7, 0.7, 1))

    local character = VisualManager._instantiate("demoCharacter", "demoCharacter",
                                                 Vector3.new(0, 0, 0), Vector3.new(0, 1, 0), 0)
    DemoVisuals.character = character
    -- The handle owns the visual: once Lua collects it, the character leaves
    -- the scene. The game start drops this module, so a global keeps it.
    demoCharacter = character
    character:addAnimationBank("demoCharacterJump")

    -- Walk for ever; blend the walk in over half a second.
    local animator = character:animator()
    animator:beginSequence()
    animator:setWeight("Walk", 0, 0)
    animator:enable("Walk", "LoopMode")
    animator:setWeight("Walk", 1, 0.5)
    animator:action(function() say("walking") end)
    animator:endSequence()

    -- The default camera turns around the character, one turn in 12 s.
    local camera = CameraManager.getDefaultCamera()
    camera:setNearClipDistance(0.1)
    camera:setFarClipDistance(100)
    local radius, height, angle = 6, 1.5, 0
    local function place()
        camera:setPosition(Vector3.new(radius * math.sin(angle), height, radius * math.cos(angle)))
        camera:lookAt(Vector3.new(0, 1, 0))
    end
    place()
    GameManager.registerThread(GameManager.newThread(function()
        while true do
            local dt = GameManager.wait()
            angle = angle + dt * (2 * math.pi / 12)
            place()
        end
    end), "AtEachFrame")

    if demoTint then
        PostFXManager.enable("Demo/Tint")
        say("tint effect on")
    end
    say("character placed, walk animation running")
end

return DemoVisuals
