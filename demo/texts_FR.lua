-- Les textes de la démo en français, par clé (les sous-titres du dialogue).
_LK = {
    TXT_DEMO_HELLO = "Bienvenue dans le niveau de demo !",
    TXT_DEMO_KEYS = "Tab pour le menu, T pour m'entendre encore.",
}
