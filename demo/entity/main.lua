-- The game's entry point when config.useMainStructure is false. Getting the
-- demo's struct links it, and its onLink function starts the demo, as when
-- the launcher starts from the struct "main" (the same file under the index
-- index-main-structure.xml).
return function ()
    StructManager.get(ID.demoGame)
end
