-- The menu over the level: the movie overlay "demoMenu" (its movie is made
-- from demo/movies/menu.movie.xml at build time). Its buttons call the game
-- through ExternalInterface.call("menu", choice), which resumes the
-- coroutine registered here for the overlay; Tab shows or hides the menu,
-- and the game hands the mouse pointer and the left button on to it.
--
--     local menu = dofile(__CONFIG_DIR_PATH .. "level/demoMenu.lua").start(actions, say)
--
-- actions: functions by choice name ("dialog", "cutscene", "music"); the
-- choice "hide" (the menu's last bar, over its hit area) hides the menu.

local DemoMenu = {}

local KC_TAB = 15
local EVENT_MENU, EVENT_CLICK, EVENT_POINTER = 26, 27, 28
local PRESSED, RELEASED = 2, 8
local LEFT_BUTTON = 0

local function everyPress(event, mask, body)
    GameManager.registerButtonEventThread(GameManager.newThread(function()
        while true do body(GameManager.wait()) end
    end), event, mask)
end

function DemoMenu.start(actions, say)
    local overlay = FMoviesManager.instanciateFMovieOverlayFromTemplate("demoMenu")
    -- It works while the game is paused, and stays above other overlays.
    overlay:setPausable(false)
    overlay:setZOrder(10)
    overlay:setVisible(true)
    local menu = { overlay = overlay, x = 0.5, y = 0.5, choices = 0 }

    -- The movie's calls arrive as the results of wait: the method name, then
    -- the call's arguments.
    menu.listener = GameManager.newThread(function()
        while true do
            local method, choice = GameManager.wait()
            menu.choices = menu.choices + 1
            if say then say("menu", method, choice) end
            if method == "menu" and choice == "hide" then
                overlay:setVisible(false)
            elseif method == "menu" and actions[choice] then
                actions[choice]()
            end
        end
    end)
    FMoviesManager.registerFMovieThread(menu.listener, overlay)

    GameManager.bindButtonEvent(EVENT_MENU, "Keyboard", KC_TAB, 0)
    everyPress(EVENT_MENU, PRESSED, function() overlay:setVisible(not overlay:isVisible()) end)

    -- The pointer as the movies take it: fractions of the window, y from
    -- the bottom. The mouse axes read -1 to 1 from the top-left corner.
    GameManager.bindMultiAxisEvent(EVENT_POINTER, { { "Mouse", 0, 0 }, { "Mouse", 1, 0 } })
    GameManager.registerMultiAxixEventThread(GameManager.newThread(function()
        while true do
            local ax, ay = GameManager.wait()
            local x, y = (ax + 1) / 2, (1 - ay) / 2
            if x ~= menu.x or y ~= menu.y then
                menu.x, menu.y = x, y
                if overlay:isVisible() then overlay:mouseMove(x, y, 0) end
            end
        end
    end), EVENT_POINTER)
    GameManager.bindButtonEvent(EVENT_CLICK, "Mouse", LEFT_BUTTON, 0)
    everyPress(EVENT_CLICK, PRESSED + RELEASED, function(state)
        if not overlay:isVisible() then return end
        if state == PRESSED then
            overlay:mousePress(LEFT_BUTTON, menu.x, menu.y, 0)
        else
            overlay:mouseRelease(LEFT_BUTTON, menu.x, menu.y, 0)
        end
    end)
    return menu
end

return DemoMenu
