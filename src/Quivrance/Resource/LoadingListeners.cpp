#include "Quivrance/Resource/LoadingListeners.h"

#include <chrono>
#include <thread>

#include "OgreChanges/ResourceGroups.h"
#include "Quivrance/Core/MessageBuilder.h"
#include "Quivrance/Resource/FileSystemWithXMLFATArchive.h"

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
    write(reorganiseScript, "#!/bin/sh\n\n");
    write(reorganiseScript, "[ -d ReorganizedArchive ] || mkdir ReorganizedArchive || "
                            "echo 'cannot create ReorganizedArchive' >&2\n");
    cleanScript = std::fopen("cleanfiles.sh", "w");
    write(cleanScript, "#!/bin/sh\n\n");
}

QvLoadingListener::~QvLoadingListener() {
    if (reorganiseScript) std::fclose(reorganiseScript);
    if (cleanScript) std::fclose(cleanScript);
}

std::string QvLoadingListener::shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

void QvLoadingListener::flush() {
    if (reorganiseScript) std::fflush(reorganiseScript);
    if (cleanScript) std::fflush(cleanScript);
}

void QvLoadingListener::resourceStreamOpened(const Ogre::String& name, const Ogre::String&, Ogre::Resource*,
                                             Ogre::DataStreamPtr& stream) {
    if (stream) record(name, stream->getName());
}

void QvLoadingListener::prepareGroup(const std::string& group) {
    if (lastGroup == group) return;
    lastGroup = group;
    if (!preparedGroups.insert(group).second) return;
    std::string folder = shellQuoted("ReorganizedArchive/" + group);
    std::string list = shellQuoted("ReorganizedArchive/" + group + "/zipList.txt");
    write(reorganiseScript, (qv::core::MessageBuilder(false)
                             << "[ -d " << folder << " ] || mkdir " << folder << " || echo 'cannot create' "
                             << folder << " >&2\n"
                             << "[ -f " << list << " ] || touch " << list << " || echo 'cannot create' " << list
                             << " >&2\n")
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
    std::string quotedSource = shellQuoted(source);

    if (cleanedPaths.insert(source).second) {
        write(cleanScript, (qv::core::MessageBuilder(false) << "[ ! -f " << quotedSource << " ] || rm -f -- "
                                                            << quotedSource << " || echo 'cannot remove' "
                                                            << quotedSource << " >&2\n")
                               .str());
    }

    std::string typeName = resourceName == "main" ? std::string("Struct") : archive->typeNameOf(resourceName);
    std::string target;
    if (!typeName.empty()) {
        target = resourceName + "." + typeName;
    } else {
        size_t slash = source.rfind('/');
        target = slash == std::string::npos ? source : source.substr(slash + 1);
    }
    std::string destination = shellQuoted("ReorganizedArchive/" + group + "/" + target);
    write(reorganiseScript,
          (qv::core::MessageBuilder(false)
           << "[ -f " << destination << " ] || cp -f -- " << quotedSource << " " << destination
           << " || echo 'cannot copy' " << quotedSource << " >&2\n"
           << "printf '%s\\n' " << shellQuoted(target) << " >> " << shellQuoted("ReorganizedArchive/" + group + "/zipList.txt")
           << "\n")
              .str());
}

}  // namespace qv::resource
