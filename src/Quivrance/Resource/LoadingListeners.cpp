#include "Quivrance/Resource/LoadingListeners.h"

#include <chrono>
#include <thread>

#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"
#include "Quivrance/Resource/ShellWords.h"

namespace qv::resource {

namespace {
void write(FILE* file, const std::string& text) {
    if (file) std::fwrite(text.data(), 1, text.size(), file);
}

void replaceLast(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.rfind(from);
    if (at != std::string::npos) text.replace(at, from.size(), to);
}
}  // namespace

void QvSmoothLoader::resourceStreamOpened(const Ogre::String&, const Ogre::String&, Ogre::Resource*,
                                          Ogre::DataStreamPtr&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

QvLoadingListener::QvLoadingListener(FileSystemWithXMLFATArchive* archive) : archive(archive) {
    reorganiseScript = std::fopen("reorganise_datas.sh", "w");
    write(reorganiseScript, "#!/bin/sh\n\nmkdir ReorganizedArchive\n");
    cleanScript = std::fopen("cleanfiles.sh", "w");
    write(cleanScript, "#!/bin/sh\n\n");
}

QvLoadingListener::~QvLoadingListener() {
    if (reorganiseScript) std::fclose(reorganiseScript);
    if (cleanScript) std::fclose(cleanScript);
}

void QvLoadingListener::flush() {
    if (reorganiseScript) std::fflush(reorganiseScript);
    if (cleanScript) std::fflush(cleanScript);
}

void QvLoadingListener::resourceStreamOpened(const Ogre::String& name, const Ogre::String&, Ogre::Resource*,
                                             Ogre::DataStreamPtr& stream) {
    if (stream) record(name, stream->getName());
}

// Each step repeats its command until what it makes exists (or, removing,
// is gone): the scripts were made for file systems that fail now and then.
void QvLoadingListener::prepareGroup(const std::string& group) {
    if (lastGroup == group) return;
    lastGroup = group;
    if (!preparedGroups.insert(group).second) return;
    const std::string folder = shellwords::path("ReorganizedArchive/" + group);
    const std::string list = shellwords::path("ReorganizedArchive/" + group + "/zipList.txt");
    write(reorganiseScript, (qv::core::MessageBuilder(false)
                             << "while [ ! -d " << folder << " ]\n"
                             << "do\n"
                             << "\tmkdir " << folder << "\n"
                             << "done\n"
                             << "while [ ! -f " << list << " ]\n"
                             << "do\n"
                             << "\ttouch " << list << "\n"
                             << "done\n")
                                .str());
}

void QvLoadingListener::record(const std::string& resourceName, const std::string& sourcePath) {
    if (!reorganiseScript) return;
    const std::string& group = qv::ogre::defaultResourceGroup();
    prepareGroup(group);

    // Videos are streamed from their own files; sounds only when they are
    // the game's sound resources.
    if (sourcePath.find(".bik") != std::string::npos) return;
    if ((sourcePath.find(".ogg") != std::string::npos || sourcePath.find(".dsp") != std::string::npos) &&
        resourceName.compare(0, 4, "SND_") != 0) {
        return;
    }
    std::string source = sourcePath;
    replaceLast(source, "/main.lua", "/main.xml");
    const std::string sourceWord = shellwords::path(source);

    if (cleanedPaths.insert(source).second) {
        write(cleanScript, (qv::core::MessageBuilder(false) << "while [ -f " << sourceWord << " ]\n"
                                                            << "do\n"
                                                            << "\trm -f " << sourceWord << "\n"
                                                            << "done\n")
                               .str());
    }

    // The name packed mode looks for; a file that is no identifier keeps its
    // own name (as it is, not as escaped for the shell).
    const std::string typeName = resourceName == "main" ? std::string("Struct") : archive->typeNameOf(resourceName);
    std::string target;
    if (!typeName.empty()) {
        target = resourceName + "." + typeName;
    } else {
        const size_t slash = source.rfind('/');
        target = slash == std::string::npos ? source : source.substr(slash + 1);
    }
    const std::string destination = shellwords::path("ReorganizedArchive/" + group + "/" + target);
    const std::string list = shellwords::path("ReorganizedArchive/" + group + "/zipList.txt");
    qv::core::MessageBuilder step(false);
    step << "while [ ! -f " << destination << " ]\n"
         << "do\n"
         << "\tcp -f " << sourceWord << " " << destination << "\n"
         << "done\n";
    if (shellwords::echoesAsWritten(target))
        step << "echo \"" << target << "\" >> " << list << "\n";
    else
        step << "printf '%s\\n' " << shellwords::quoted(target) << " >> " << list << "\n";
    write(reorganiseScript, step.str());
}

}  // namespace qv::resource
