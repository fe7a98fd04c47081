-- The demo's texts in English, by key (the subtitles of the dialog).
_LK = {
    TXT_DEMO_HELLO = "Welcome to the demo level!",
    TXT_DEMO_KEYS = "Press Tab for the menu, T to hear me again.",
}
