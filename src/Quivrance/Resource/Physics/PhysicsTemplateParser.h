#pragma once
// Reading collisional and physical templates from their XML descriptions.
#include <string>

#include "Quivrance/Resource/Physics/PhysicsTemplates.h"

class btCollisionShape;

namespace qv::resource {
class InteractionsManager;

namespace physicsxml {

// Never fail: a missing element, a missing root or text that is not XML
// leaves the defaults (a unit sphere in group 0), the last two with a data
// error naming source (the description's file) and, for text that is not
// XML, the place of the error. A number the physics cannot hold is a data
// error too and takes the element's default. The template gets a new shape.
void parseCollisionalTemplate(const std::string& xml, CollisionalTemplate& model, InteractionsManager& manager,
                              const std::string& identifier, const std::string& source);
void parsePhysicalTemplate(const std::string& xml, PhysicalTemplate& model, InteractionsManager& manager,
                           const std::string& identifier, const std::string& source);
// Deletes a shape made by the parser (a triangle mesh with its arrays).
void freeShape(btCollisionShape* shape);

}  // namespace physicsxml
}  // namespace qv::resource
