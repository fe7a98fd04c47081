#include "Quivrance/Loader/Checks/CompositorLayerCheck.h"

#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreMaterial.h>
#include <OgrePass.h>
#include <OgreRenderQueue.h>
#include <OgreSceneManager.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>

#include "Quivrance/Core/ErrorReport.h"

namespace qv::loader {

namespace {

// material, compositor, texture
using LayerKey = std::tuple<std::string, std::string, std::string>;

struct LayerPlace {
    std::string file;
    int line = 0;
};

std::map<LayerKey, LayerPlace>& layerPlaces() {
    static std::map<LayerKey, LayerPlace> places;
    return places;
}

const std::string* atomAt(const Ogre::AbstractNodeList& values, std::size_t index) {
    auto value = values.begin();
    for (std::size_t i = 0; i < index && value != values.end(); ++i) ++value;
    if (value == values.end() || (*value)->type != Ogre::ANT_ATOM) return nullptr;
    return &static_cast<const Ogre::AtomAbstractNode&>(**value).value;
}

void noteLayersIn(const std::string& material, const Ogre::ObjectAbstractNode& object) {
    for (const Ogre::AbstractNodePtr& child : object.children) {
        if (child->type == Ogre::ANT_OBJECT) {
            noteLayersIn(material, static_cast<const Ogre::ObjectAbstractNode&>(*child));
            continue;
        }
        if (child->type != Ogre::ANT_PROPERTY) continue;
        const auto& property = static_cast<const Ogre::PropertyAbstractNode&>(*child);
        if (property.name != "content_type") continue;
        const std::string* kind = atomAt(property.values, 0);
        const std::string* compositor = atomAt(property.values, 1);
        const std::string* texture = atomAt(property.values, 2);
        if (kind && *kind == "compositor" && compositor && texture)
            layerPlaces().emplace(LayerKey{material, *compositor, *texture}, LayerPlace{property.file, int(property.line)});
    }
}

// Whether OGRE finds the layer's texture among the compositors of what it draws now.
bool compositorRuns(Ogre::SceneManager& scene, const Ogre::TextureUnitState& unit) {
    Ogre::CompositorChain* chain = scene._getActiveCompositorChain();
    if (!chain) return false;
    Ogre::CompositorInstance* instance = chain->getCompositor(unit.getReferencedCompositorName());
    return instance &&
           instance->getTextureInstance(unit.getReferencedTextureName(), unit.getReferencedMRTIndex()) != nullptr;
}

// A layer drawn blank here: named, without a texture, keeping its compositor's.
bool leftBlank(const Ogre::TextureUnitState& unit) {
    return unit.getContentType() == Ogre::TextureUnitState::CONTENT_NAMED &&
           !unit.getReferencedCompositorName().empty() && unit.getTextureName().empty() && !unit._getTexturePtr();
}

void sayBlankLayer(const Ogre::Material& material, const Ogre::TextureUnitState& unit) {
    const std::string& compositor = unit.getReferencedCompositorName();
    const std::string& texture = unit.getReferencedTextureName();
    static std::set<LayerKey> said;
    if (!said.insert({material.getName(), compositor, texture}).second) return;
    const auto place = layerPlaces().find({material.getName(), compositor, texture});
    std::string file = material.getOrigin().empty() ? "material " + material.getName() : material.getOrigin();
    std::string where;
    if (place != layerPlaces().end()) {
        file = place->second.file;
        where = "line " + std::to_string(place->second.line) + ": ";
    }
    qv::core::reportDataError(file, where + "material '" + material.getName() + "': the layer shows the texture '" +
                                        texture + "' of compositor '" + compositor +
                                        "', which the viewport it is drawn in does not run; the layer is drawn blank");
}

class CompositorLayerWatch : public Ogre::RenderQueue::RenderableListener {
public:
    explicit CompositorLayerWatch(Ogre::SceneManager& scene) : scene(scene) {}

    bool renderableQueued(Ogre::Renderable*, Ogre::uint8, Ogre::ushort, Ogre::Technique** technique,
                          Ogre::RenderQueue*) override {
        if (!technique || !*technique) return true;
        for (Ogre::Pass* pass : (*technique)->getPasses())
            for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates()) {
                const bool ofCompositor = unit->getContentType() == Ogre::TextureUnitState::CONTENT_COMPOSITOR;
                if (!ofCompositor && !leftBlank(*unit)) continue;
                const bool runs = compositorRuns(scene, *unit);
                if (ofCompositor && !runs) {
                    // Changing the unit marks its pass for OGRE to sort
                    // again when the queues are next cleared, as OGRE
                    // does with any change of a material.
                    unit->setContentType(Ogre::TextureUnitState::CONTENT_NAMED);
                    unit->_setTexturePtr(Ogre::TexturePtr());
                    sayBlankLayer(*(*technique)->getParent(), *unit);
                } else if (!ofCompositor && runs) {
                    unit->setContentType(Ogre::TextureUnitState::CONTENT_COMPOSITOR);
                }
            }
        return true;
    }

private:
    Ogre::SceneManager& scene;
};

}  // namespace

void noteCompositorLayers(const Ogre::ObjectAbstractNode& object) {
    if (object.cls == "material" && !object.abstract) noteLayersIn(object.name, object);
}

void installCompositorLayerCheck(Ogre::SceneManager& scene) {
    // One watch for each scene manager, kept by its address: one made again
    // there is watched by it again.
    static std::map<Ogre::SceneManager*, std::unique_ptr<CompositorLayerWatch>> watches;
    std::unique_ptr<CompositorLayerWatch>& watch = watches[&scene];
    if (!watch) watch = std::make_unique<CompositorLayerWatch>(scene);
    scene.getRenderQueue()->setRenderableListener(watch.get());
}

}  // namespace qv::loader
