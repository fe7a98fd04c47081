-- The trace test's game: round after round it reads each kind of the game's
-- files again (descriptions, meshes, skeletons, pictures, GLSL programs,
-- sounds, videos, movies and the files they load, language files, Lua
-- script functions, the zips' pictures, packages and, in the packed form,
-- their zips), while the test swaps those files for links out of the game.
-- Each read goes through pcall: a file refused is an error the round goes
-- on past. At each round's end everything is let go and the package Round
-- unlinked, which unloads what no one uses any more, so that the next round
-- reads it again; the textures stay loaded, so each round sets materials of
-- its own. Then it prints what it did, per kind, and leaves.
-- The test writes the pictures, zips' pictures and programs of each round.
local rounds = tonumber(probeRounds) or 1
local switches = tonumber(probeSwitches) or 50
local packagesPerRound = tonumber(probePackagesPerRound) or 0
local framesPerRound = 6

local tallies, kinds = {}, {}
local function tally(kind, ok, why)
    local entry = tallies[kind]
    if not entry then
        entry = { done = 0, failed = 0, why = "" }
        tallies[kind] = entry
        kinds[#kinds + 1] = kind
    end
    if ok then entry.done = entry.done + 1 else entry.failed = entry.failed + 1 entry.why = tostring(why) end
end
-- Calls f, counts the call under kind and answers f's first result (nil
-- when it failed).
local function try(kind, f, ...)
    local ok, result = pcall(f, ...)
    tally(kind, ok, result)
    if ok then return result end
end
-- Calls f again until it works, four times at most, so that each round
-- reads what a resource is made of however often the links refuse the
-- first file of it (its description).
local function tryAgain(kind, f)
    for attempt = 1, 4 do
        local ok, result = pcall(f)
        tally(kind, ok, result)
        if ok then return result end
    end
end
local made = 0
local function unique(name)
    made = made + 1
    return name .. made
end
local function visual(identifier, x)
    return function()
        return VisualManager._instantiate(identifier, unique(identifier), Vector3.new(x, 0, -6), Vector3.new(0, 1, 0), 0)
    end
end

local function round(n, wait)
    -- The test swaps the files of this round's own from now on.
    print("probe: round " .. n)
    local package = tryAgain("package", function() return PackageManager.get("Round") end)
    if package then try("package", package.link, package) end
    try("loading screen", LoadingManager.start)
    -- Packages linked for the first time: in the packed game each adds a
    -- zip of its own, which the game keeps open with the others it reads,
    -- closing the least recently read. Got first, then linked, so that only
    -- their zips are read between the links.
    local packages = {}
    for p = (n - 1) * packagesPerRound + 1, n * packagesPerRound do
        packages[#packages + 1] = try("package", PackageManager.get, "Pack" .. p)
    end
    for _, linked in pairs(packages) do try("package", linked.link, linked) end
    try("script function", ScriptManager.call, "probeFunction", n)

    local figure = tryAgain("visual", visual("figure", -1))
    local box = tryAgain("visual", visual("box", 1))
    -- Materials not set before, whose textures and programs load as they
    -- are set: a picture of each format, one in a folder the test swaps
    -- whole, four of each zip (read in turn: the game keeps five zips open,
    -- so each is reopened), a GLSL program.
    if box then
        for _, format in ipairs({ "png", "jpg", "dds", "bmp", "tga" }) do
            try("picture", box.setMaterialByName, box, 0, "Probe/Picture" .. n .. "_" .. format)
        end
        try("picture", box.setMaterialByName, box, 0, "Probe/Shelf" .. n)
        for _, turn in ipairs({ "a", "b", "c", "d" }) do
            for zip = 1, 6 do try("zip", box.setMaterialByName, box, 0, "Probe/Zip" .. zip .. "_" .. n .. turn) end
        end
        try("program", box.setMaterialByName, box, 0, "Probe/Program" .. n)
    end
    local floor = tryAgain("decor", function() return DecorManager.get("floor") end)
    local sparks = tryAgain("particles", function()
        return ParticleEmitterManager.instanciateFromTemplate("sparks", unique("sparks"))
    end)
    if sparks then try("particles", sparks.startLoop, sparks) end
    try("compositor", PostFXManager.enable, "Demo/Tint")

    local knock = tryAgain("sound", function() return SoundManager.instanciateSoundFromTemplate("knock") end)
    if knock then try("sound", knock.play, knock) end
    local tune = tryAgain("music", function()
        SoundManager.linkPlayList("tune")
        return SoundManager.getPlayList("tune")
    end)
    if tune then try("music", tune.play, tune, 0) end

    local clip = tryAgain("video", function() return VideoManager.get("clip") end)
    if clip then try("video", clip.play, clip) end
    local playlist = try("video playlist", VideoManager.get, "playlist")

    local movie = tryAgain("movie", function() return FMoviesManager.instanciateFMovieOverlayFromTemplate("probe") end)
    if movie then try("movie", movie.setVisible, movie, true) end

    for i = 1, switches do
        try("language", LocalizationManager.setCurrentLanguage, i % 2 == 0 and "UK" or "FR")
    end
    try("loading screen", LoadingManager.stop)

    -- The movie loads its files as its frames play, the video decodes.
    for frame = 1, framesPerRound do wait() end

    try("compositor", PostFXManager.disable, "Demo/Tint")
    if tune then pcall(tune.stop, tune, 0) end
    if clip then pcall(clip.stop, clip) end
    pcall(SoundManager.stopAllSounds)
    figure, box, floor, sparks, knock, tune, clip, playlist, movie = nil
    pcall(ParticleEmitterManager.stopAllParticleEmitters)
    collectgarbage()
    for _, linked in pairs(packages) do try("package", linked.unlink, linked) end
    if package then try("package", package.unlink, package) end
end

return function()
    print("probe: running")
    GameManager.registerThread(GameManager.newThread(function()
        for n = 1, rounds do round(n, GameManager.wait) end
        for _, kind in ipairs(kinds) do
            local entry = tallies[kind]
            print(string.format("probe: %s: %d done, %d failed%s", kind, entry.done, entry.failed,
                                entry.failed > 0 and " (last: " .. entry.why .. ")" or ""))
        end
        print("probe: done " .. rounds .. " rounds")
        GameManager.exit()
    end), "AtEachFrame")
end
