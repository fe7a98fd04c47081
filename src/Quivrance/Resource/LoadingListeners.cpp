#include "Quivrance/Resource/LoadingListeners.h"

#include <chrono>
#include <thread>

#include "OgreChanges/OgreMedia.h"
#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/ShellWords.h"

namespace qv::resource {

namespace {
void write(FILE* file, const std::string& text) {
    if (file) std::fwrite(text.data(), 1, text.size(), file);
}

// A name as a path below the folder it is written into: a ".." folder part
// would leave that folder, so it is written "%2E%2E" instead.
std::string confinedName(const std::string& name) {
    std::string confined;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = name.find('/', start);
        const std::string part = name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        confined += part == ".." ? std::string("%2E%2E") : part;
        if (slash == std::string::npos) return confined;
        confined += '/';
        start = slash + 1;
    }
}

// The folder part of a path ("" for none).
std::string folderPart(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// One step of a script: "while TEST do COMMAND done", tried at most
// QvLoadingListener::kScriptTries times, then the script stops with the
// failure message and exit code 1.
std::string boundedStep(const std::string& test, const std::string& command, const std::string& failure) {
    return (qv::core::MessageBuilder(false)
            << "tries=0\n"
            << "while " << test << "\n"
            << "do\n"
            << "\ttries=$((tries + 1))\n"
            << "\t[ $tries -le " << QvLoadingListener::kScriptTries << " ] || fail "
            << shellwords::quoted(failure) << "\n"
            << "\t" << command << "\n"
            << "done\n")
        .str();
}

// The shebang and the function a failed step stops the script with.
std::string scriptHead(const char* scriptName) {
    return std::string("#!/bin/sh\n\nfail() {\n\tprintf '%s: %s\\n' ") + scriptName + " \"$1\" >&2\n\texit 1\n}\n\n";
}
}  // namespace

void QvSmoothLoader::resourceStreamOpened(const Ogre::String&, const Ogre::String&, Ogre::Resource*,
                                          Ogre::DataStreamPtr&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QvLoadingListener::QvLoadingListener(FileSystemWithXMLFATArchive* archive) : archive(archive) {
    reorganiseScript = std::fopen(kReorganiseScript, "w");
    write(reorganiseScript, scriptHead(kReorganiseScript) + "mkdir ReorganizedArchive\n");
    cleanScript = std::fopen(kCleanScript, "w");
    write(cleanScript, scriptHead(kCleanScript));
}

QvLoadingListener::~QvLoadingListener() {
    if (reorganiseScript) std::fclose(reorganiseScript);
    if (cleanScript) std::fclose(cleanScript);
}

void QvLoadingListener::flush() {
    if (reorganiseScript) std::fflush(reorganiseScript);
    if (cleanScript) std::fflush(cleanScript);
}

void QvLoadingListener::resourceStreamOpened(const Ogre::String& name, const Ogre::String& group, Ogre::Resource*,
                                             Ogre::DataStreamPtr& stream) {
    if (!stream) return;
    // OGRE's own media (its shadow-volume programs) come with OGRE, not with
    // the game: a packed game does not hold them, and their stream names
    // are bare file names no copy could find.
    if (qv::ogre::isOgreMediaGroup(group)) {
        leaveOut(name);
        return;
    }
    record(name, stream->getName());
}

void QvLoadingListener::leaveOut(const std::string& name) {
    if (!reorganiseScript || !leftOut.insert(name).second) return;
    std::string line = name;
    // A comment is one line.
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = '?';
    }
    write(reorganiseScript, "# " + line + ": OGRE's own media, not the game's data: not copied\n");
}

// Each step repeats its command until what it makes exists (or, removing,
// is gone): the scripts were made for file systems that fail now and then.
// A few tries, though: a step that can never succeed stops the script.
void QvLoadingListener::prepareGroup(const std::string& group) {
    if (lastGroup == group) return;
    lastGroup = group;
    if (!preparedGroups.insert(group).second) return;
    const std::string folderName = "ReorganizedArchive/" + group;
    const std::string listName = folderName + "/zipList.txt";
    const std::string folder = shellwords::path(folderName);
    const std::string list = shellwords::path(listName);
    write(reorganiseScript, boundedStep("[ ! -d " + folder + " ]", "mkdir -p " + folder, "cannot make " + folderName) +
                                boundedStep("[ ! -f " + list + " ]", "touch " + list, "cannot make " + listName));
}

// A name the scripts would write outside ReorganizedArchive is written in
// its confined form, said once.
std::string QvLoadingListener::confined(const std::string& name, const std::string& what) {
    std::string safe = confinedName(name);
    if (safe != name) {
        qv::core::reportDataError(kReorganiseScript, (qv::core::MessageBuilder(false)
                                                      << "the " << what << " '" << name
                                                      << "' would leave ReorganizedArchive; written as '" << safe
                                                      << "'")
                                                         .str());
    }
    return safe;
}

void QvLoadingListener::record(const std::string& resourceName, const std::string& sourcePath) {
    if (!reorganiseScript) return;
    const std::string group = confined(qv::ogre::defaultResourceGroup(), "group");
    prepareGroup(group);

    // Videos are streamed from their own files; sounds only when they are
    // the game's sound resources.
    if (sourcePath.find(".bik") != std::string::npos) return;
    if ((sourcePath.find(".ogg") != std::string::npos || sourcePath.find(".dsp") != std::string::npos) &&
        resourceName.compare(0, 4, "SND_") != 0) {
        return;
    }
    // The file that was opened, as it was opened.
    const std::string sourceWord = shellwords::path(sourcePath);

    if (cleanedPaths.insert(sourcePath).second) {
        write(cleanScript,
              boundedStep("[ -f " + sourceWord + " ]", "rm -f " + sourceWord, "cannot remove " + sourcePath));
    }

    // The name packed mode looks for: the identifier and its type (the
    // game's start "main" is a struct unless the index says otherwise); a
    // file that is no identifier keeps its own name.
    std::string typeName = archive->typeNameOf(resourceName);
    if (typeName.empty() && resourceName == "main") typeName = "Struct";
    std::string target;
    if (!typeName.empty()) {
        target = confined(resourceName + "." + typeName, "identifier");
    } else {
        const size_t slash = sourcePath.rfind('/');
        target = confined(slash == std::string::npos ? sourcePath : sourcePath.substr(slash + 1), "file name");
    }
    const std::string folderName = "ReorganizedArchive/" + group;
    const std::string destinationName = folderName + "/" + target;
    const std::string destination = shellwords::path(destinationName);
    const std::string list = shellwords::path(folderName + "/zipList.txt");
    std::string step;
    // An identifier with folders is copied into them.
    if (const std::string subFolder = folderPart(target); !subFolder.empty()) {
        const std::string subFolderName = folderName + "/" + subFolder;
        const std::string subFolderWord = shellwords::path(subFolderName);
        step += boundedStep("[ ! -d " + subFolderWord + " ]", "mkdir -p " + subFolderWord,
                            "cannot make " + subFolderName);
    }
    step += boundedStep("[ ! -f " + destination + " ]", "cp -f " + sourceWord + " " + destination,
                        "cannot copy " + sourcePath + " to " + destinationName);
    if (shellwords::echoesAsWritten(target))
        step += "echo \"" + target + "\" >> " + list + "\n";
    else
        step += "printf '%s\\n' " + shellwords::quoted(target) + " >> " + list + "\n";
    write(reorganiseScript, step);
}

}  // namespace qv::resource
