-- Start script of the demo game. The launcher runs it once at start-up to
-- fill `config`; every subsystem reads its keys there, with defaults for
-- those left out. Extra command-line arguments run as Lua lines before it
-- (for example: QvLauncher qvlauncher.lua 'demo_verbose=true').

-- OGRE
config.ogre_logginglevel = "LL_LOW"
config.ogre_scenetype = "ST_GENERIC"
config.ogre_bindings = true
config.shadows = true
config.shadowSize = 512
config.shadowFarDistance = 200
config.shadowIntensisty = 0.5

-- Window
config.window_width = 800
config.window_height = 600
config.window_fullscreen = false
-- The mouse points and clicks in the menu drawn over the level.
config.disableMouse = false

-- Game data: an XML FAT index next to this script.
config.archive_type = "FileSystemWithXMLFat"
config.archive_path = "index.xml"
config.archive_relative = true
-- The same data packed by tools/ArchiveBuilder ("ArchiveBuilder pack
-- index.xml <folder>", done by the build into build/demo-packed): a prefix
-- line packedIndex="<folder>/index.xml" runs the demo from the scrambled
-- index and zips instead of the plain files.
if packedIndex then
    config.packedQuivrenceResources = true
    config.archive_path = packedIndex
    config.archive_relative = false
end

-- Saves: one scrambled file per slot next to this script (demo_0.sav).
config.saveSlotNumber = 1
config.saveFile_path = "demo.sav"
config.saveFile_relative = true

-- Frame pacing and garbage collection.
config.tickFrequency = 30
config.expectedFPS = 85
config.criticalFPS = 80
config.gcSteps = 10

-- Videos and the loading screen's picture, made at build time by
-- tools/DemoMedia: the intro plays before the first frame, the loading
-- screen while the level links and while the game resets.
config.videoPath = __CONFIG_DIR_PATH .. "generated/Videos"
config.imagePath = __CONFIG_DIR_PATH .. "generated/Textures"

-- Start-up.
config.playIntro = true
config.startInPause = false
-- A prefix line demo_mainStructure=true starts from the struct "main".
config.useMainStructure = demo_mainStructure == true
-- The struct "main" and the script function "main" share one identifier, so
-- starting from the struct takes the index whose own "main" is the struct.
if config.useMainStructure then
    config.archive_path = "index-main-structure.xml"
end

if demo_verbose then
    print("demo: launcher directory '" .. tostring(__QVLAUNCHER_PATH) .. "'")
    print("demo: configuration directory '" .. tostring(__CONFIG_DIR_PATH) .. "'")
end
