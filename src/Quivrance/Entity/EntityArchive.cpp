#include "Quivrance/Entity/EntityArchive.h"

#include "Quivrance/Core/InputStream.h"
#include "Quivrance/Core/LuaManager.h"
#include "Quivrance/Resource/ArchiveManager.h"

namespace qv {
namespace entity {

std::string readDescription(const std::string& identifier)
{
    return resource::ArchiveManager::fopen(identifier)->readAll();
}

int descriptionFormat(unsigned short type) { return static_cast<int>(resource::ArchiveManager::formatOf(type)); }

lua_State* mainLuaState() { return core::LuaManager::getInstance()->getMainState(); }

} // namespace entity
} // namespace qv
