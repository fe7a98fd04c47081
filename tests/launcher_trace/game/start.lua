-- The start script of the game the trace test runs. The test gives
-- probeRounds, probeSwitches and (for the packed form) probePacked as Lua
-- lines before it.
io.stdout:setvbuf("no")
config.window_width = 320
config.window_height = 240
config.shadows = false
config.archive_path = "index.xml"
config.language = "UK"
config.saveSlotNumber = 0
-- The intro's and the loading screen's videos and picture, read by the
-- launcher from these folders.
config.playIntro = true
config.videoPath = __CONFIG_DIR_PATH .. "Videos"
config.imagePath = __CONFIG_DIR_PATH .. "Textures"
if probePacked then
    -- The form ArchiveBuilder packs: its zips, and a zip for each package
    -- that a link adds as the package's resource group.
    config.packedQuivrenceResources = true
    config.createGroupOnLoading = true
end
