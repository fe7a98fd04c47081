#include "EngineModules.h"
#include "LauncherStartup.h"

int main(int argc, char* argv[]) {
    qv::launcher::installEngineModules();
    return qv::launcher::run(argc, argv);
}
