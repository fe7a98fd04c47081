_LK = { PROBE_WHERE = "the game's English texts" }
