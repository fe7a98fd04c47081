#include "Quivrance/Loader/Checks/CompositorLayerCheck.h"

#include <OgreCompositionTechnique.h>
#include <OgreCompositor.h>
#include <OgreCompositorChain.h>
#include <OgreCompositorInstance.h>
#include <OgreCompositorManager.h>
#include <OgreMaterial.h>
#include <OgreMaterialManager.h>
#include <OgrePass.h>
#include <OgreRenderQueue.h>
#include <OgreResourceGroupManager.h>
#include <OgreSceneManager.h>
#include <OgreTechnique.h>
#include <OgreTextureUnitState.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "Quivrance/Core/ErrorReport.h"
#include "Quivrance/Loader/Checks/ScriptFileNames.h"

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
            layerPlaces().emplace(LayerKey{material, *compositor, *texture}, LayerPlace{scriptFileSaid(property.file), int(property.line)});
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

// Why OGRE finds no texture for the layer: the viewport does not run the
// compositor, or no compositor could ever give it (none of that name, or
// one without a texture of that name); or the viewport runs it, but that
// texture is not one of its own (a reference to another compositor's) or
// has no such surface.
std::string whyBlank(Ogre::SceneManager& scene, const Ogre::TextureUnitState& unit) {
    const std::string& texture = unit.getReferencedTextureName();
    Ogre::CompositorChain* chain = scene._getActiveCompositorChain();
    Ogre::CompositorInstance* running = chain ? chain->getCompositor(unit.getReferencedCompositorName()) : nullptr;
    if (running && running->getEnabled() && running->getTechnique()) {
        const Ogre::CompositionTechnique::TextureDefinition* definition =
            running->getTechnique()->getTextureDefinition(texture);
        if (!definition) return "which has no texture of that name";
        if (!definition->refCompName.empty())
            return "which only refers to that texture of compositor '" + definition->refCompName + "'";
        const std::size_t surfaces = definition->formatList.size();
        if (surfaces > 1 && unit.getReferencedMRTIndex() >= surfaces)
            return "whose texture of that name has " + std::to_string(surfaces) + " surfaces, none numbered " +
                   std::to_string(unit.getReferencedMRTIndex());
    }
    const Ogre::CompositorPtr compositor =
        Ogre::CompositorManager::getSingleton().getByName(unit.getReferencedCompositorName());
    if (!compositor) return "which no script defines";
    for (std::size_t index = 0; index < compositor->getNumTechniques(); ++index)
        if (compositor->getTechnique(index)->getTextureDefinition(texture))
            return "which the viewport it is drawn in does not run";
    return "which has no texture of that name";
}

void sayBlankLayer(Ogre::SceneManager& scene, const Ogre::Material& material, const Ogre::TextureUnitState& unit) {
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
                                        texture + "' of compositor '" + compositor + "', " + whyBlank(scene, unit) +
                                        "; the layer is drawn blank");
}

// A copy of a material's technique with some compositor layers blank, drawn
// instead of it where their compositors do not run. The material is shared
// with the compositors' own quads, which OGRE draws from it directly: it is
// never changed. The copy is the technique of a material of its own,
// outside OGRE's material manager, so that changing or dropping the copy
// never makes OGRE unload the real material.
struct StandIn {
    const Ogre::Material* material = nullptr;
    std::size_t materialState = 0;
    std::vector<const Ogre::Pass*> passes;
    Ogre::MaterialPtr holder;
    Ogre::Technique* technique = nullptr;  // the holder's

    // Whether the real technique is still the one copied: a material
    // loaded again, or given other techniques, is copied again.
    bool mirrors(const Ogre::Technique& real) const {
        if (real.getParent() != material || material->getStateCount() != materialState) return false;
        const Ogre::Technique::Passes& now = real.getPasses();
        return std::equal(passes.begin(), passes.end(), now.begin(), now.end());
    }
};

// Technique drawn, which of its layers (in pass then unit order) are blank.
using StandInKey = std::pair<const Ogre::Technique*, std::vector<bool>>;

std::map<StandInKey, std::unique_ptr<StandIn>>& standIns() {
    // Never destroyed: a copy dropped at exit would hand its passes to
    // OGRE's clean-up, gone by then.
    static auto* made = new std::map<StandInKey, std::unique_ptr<StandIn>>;
    return *made;
}

std::unique_ptr<StandIn> makeStandIn(const Ogre::Technique& real, const std::vector<bool>& blank) {
    auto standIn = std::make_unique<StandIn>();
    Ogre::Material& material = *real.getParent();
    standIn->material = &material;
    standIn->materialState = material.getStateCount();
    for (const Ogre::Pass* pass : real.getPasses()) standIn->passes.push_back(pass);
    standIn->holder = std::make_shared<Ogre::Material>(&Ogre::MaterialManager::getSingleton(), material.getName(), 0,
                                                       material.getGroup());
    standIn->holder->setReceiveShadows(material.getReceiveShadows());
    standIn->holder->setTransparencyCastsShadows(material.getTransparencyCastsShadows());
    standIn->technique = standIn->holder->createTechnique();
    *standIn->technique = real;
    std::size_t layer = 0;
    for (Ogre::Pass* pass : standIn->technique->getPasses())
        for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates())
            if (blank[layer++]) {
                unit->setContentType(Ogre::TextureUnitState::CONTENT_NAMED);
                unit->_setTexturePtr(Ogre::TexturePtr());
            }
    standIn->holder->load();
    return standIn;
}

Ogre::Technique* standInFor(const Ogre::Technique& real, std::vector<bool> blank) {
    std::unique_ptr<StandIn>& standIn = standIns()[StandInKey{&real, blank}];
    if (!standIn || !standIn->mirrors(real)) standIn = makeStandIn(real, blank);
    return standIn->technique;
}

// Drops the copies of a material that OGRE removes.
class StandInRelease : public Ogre::ResourceGroupListener {
public:
    void resourceRemove(const Ogre::ResourcePtr& resource) override {
        if (resource->getCreator() != Ogre::MaterialManager::getSingletonPtr()) return;
        for (auto standIn = standIns().begin(); standIn != standIns().end();)
            standIn = standIn->second->material == resource.get() ? standIns().erase(standIn) : std::next(standIn);
    }
};

class CompositorLayerWatch : public Ogre::RenderQueue::RenderableListener {
public:
    explicit CompositorLayerWatch(Ogre::SceneManager& scene) : scene(scene) {}

    bool renderableQueued(Ogre::Renderable*, Ogre::uint8, Ogre::ushort, Ogre::Technique** technique,
                          Ogre::RenderQueue*) override {
        if (!technique || !*technique) return true;
        std::vector<bool> blank;
        bool anyBlank = false;
        for (Ogre::Pass* pass : (*technique)->getPasses())
            for (Ogre::TextureUnitState* unit : pass->getTextureUnitStates()) {
                const bool drawnBlank = unit->getContentType() == Ogre::TextureUnitState::CONTENT_COMPOSITOR &&
                                        !compositorRuns(scene, *unit);
                if (drawnBlank) sayBlankLayer(scene, *(*technique)->getParent(), *unit);
                blank.push_back(drawnBlank);
                anyBlank = anyBlank || drawnBlank;
            }
        if (anyBlank) *technique = standInFor(**technique, std::move(blank));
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
    static StandInRelease release;
    static Ogre::ResourceGroupManager* listenedTo = nullptr;
    if (listenedTo != Ogre::ResourceGroupManager::getSingletonPtr()) {
        listenedTo = Ogre::ResourceGroupManager::getSingletonPtr();
        listenedTo->addResourceGroupListener(&release);
    }
}

}  // namespace qv::loader
