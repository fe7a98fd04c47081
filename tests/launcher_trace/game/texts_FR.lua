_LK = { PROBE_WHERE = "the game's French texts" }
