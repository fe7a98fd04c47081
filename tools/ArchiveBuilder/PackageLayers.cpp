/*
 * Spreads zip entries over layered zips so that no zip holds two entries under the same name key.
 * firstFreeLayer maps each key to the next layer it may go into. placed puts a file there,
 * creating the layers it needs, and raises that layer. addName instead reuses bytes already placed
 * in a layer under another name. It checks each layer's bytesOf, which records the entry a key
 * finds there.
 */
#include "tools/ArchiveBuilder/PackageLayers.h"
#include "tools/ArchiveBuilder/TemporaryFiles.h"

#include <algorithm>
#include <filesystem>

namespace qv::tools {

// For example, "Chars\Hero.MESH" gives "hero.mesh"; only ASCII letters are lowered.
std::string zipNameKey(const std::string& name) {
    const std::size_t slash = name.find_last_of("/\\");
    std::string key = name.substr(slash == std::string::npos ? 0 : slash + 1);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return key;
}

PackageLayers::Placed PackageLayers::add(const std::string& name, const std::string& bytes) {
    // zip.add's index is always wrapped in a value, so placed never returns empty here and the
    // dereference holds.
    return *placed(name, [&](ZipWriter& zip) { return std::optional<std::size_t>(zip.add(name, bytes)); });
}

std::optional<PackageLayers::Placed> PackageLayers::addFile(const std::string& name, const std::string& path,
                                                            std::string& why) {
    return placed(name, [&](ZipWriter& zip) { return zip.addFile(name, path, true, why); });
}

std::optional<PackageLayers::Placed> PackageLayers::placed(
    const std::string& name, const std::function<std::optional<std::size_t>(ZipWriter&)>& added) {
    const std::string key = zipNameKey(name);
    // operator[] inserts 0 for a new key, so a name seen first goes into layer 0.
    const std::size_t layer = firstFreeLayer[key];
    // A key's layer is at most one past the last layer, so this loop makes at most one zip.
    while (layer >= packages.size()) {
        // Without an output folder, no path or folder is made for the new layer.
        if (outFolder.empty()) {
            packages.emplace_back();
            continue;
        }
        const std::filesystem::path place = std::filesystem::path(outFolder) / placeOf(packages.size());
        createFolders(place.parent_path().string());
        packages.push_back(Layer{ZipWriter(place.string(), true), {}});
    }
    const std::optional<std::size_t> entry = added(packages[layer].zip);
    if (!entry) return std::nullopt;
    // Raised only after a successful add, so a failed file leaves the key's next layer as it was.
    // For example, a second "dup.png" after one in layer 0 goes to layer 1.
    ++firstFreeLayer[key];
    packages[layer].bytesOf[key] = *entry;
    return Placed{layer, *entry};
}

bool PackageLayers::addName(const std::string& name, const Placed& bytes) {
    const std::string key = zipNameKey(name);
    std::size_t& free = firstFreeLayer[key];
    Layer& layer = packages[bytes.layer];
    const auto holder = layer.bytesOf.find(key);
    // The zip finds its first file of a name by that name: another name of
    // the same bytes (a link "smoke.particle" to "sub/smoke.particle") finds
    // them alike.
    const bool sameBytes = holder != layer.bytesOf.end() && holder->second == bytes.entry;
    // For example, if free is 2 and bytes.layer is 0, layer 1 already holds this name. Adding it
    // to layer 0 is refused unless layer 0's entry for the key is these very bytes.
    if (free > bytes.layer && !sameBytes) return false;
    layer.zip.addName(name, bytes.entry);
    // An entry already there can only be these same bytes, since any other is refused above;
    // emplace then keeps it.
    layer.bytesOf.emplace(key, bytes.entry);
    // The max keeps the later layers the name may already hold.
    free = std::max(free, bytes.layer + 1);
    return true;
}

bool PackageLayers::isTemporary(const std::string& path) const {
    std::error_code error;
    // weakly_canonical compares even paths that do not exist yet; its errors are ignored, and a
    // layer without a temporary file never matches.
    const std::filesystem::path onDisk = std::filesystem::weakly_canonical(path, error);
    return std::any_of(packages.begin(), packages.end(), [&](const Layer& layer) {
        const std::string temporary = layer.zip.temporaryPath();
        return !temporary.empty() && std::filesystem::weakly_canonical(temporary, error) == onDisk;
    });
}

std::string PackageLayers::placeOf(std::size_t layer) {
    // Layer 0 is "General.zip", layer 1 "General2/General.zip" and layer 2 "General3/General.zip".
    return layer == 0 ? std::string("General.zip") : "General" + std::to_string(layer + 1) + "/General.zip";
}

}  // namespace qv::tools
