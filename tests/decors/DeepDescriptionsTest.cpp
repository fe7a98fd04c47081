// Descriptions nested deeper than the XML reader's bound are refused naming
// them, as every description is, instead of TinyXML recursing until the
// stack runs out.

#include "DecorsTestEnvironment.h"
#include "tests/support/DeepXml.h"

#include <gtest/gtest.h>

namespace {

TEST(DeepDescriptions, AreRefusedNamingTheDescription) {
    qvtest::ensureDecorsEnvironment();
    const std::string deep = qvtest::deeplyNestedXml();
    const struct {
        const char* identifier;
        qv::resource::TypeId type;
        const char* call;
        const char* named;
    } cases[] = {
        {"deepDecor", 8, "DecorManager.get('deepDecor')", "decor deepDecor"},
        {"deepPath", 13, "SplineManager.get('deepPath')", "spline deepPath"},
        {"deepSparks", 15, "ParticleEmitterManager.instanciateFromTemplate('deepSparks', 'deepEmitter')",
         "particle emitter template deepSparks"},
    };
    for (const auto& c : cases) {
        qvtest::archive().add(c.identifier, c.type, deep);
        const std::string result = qvtest::luaResult(c.call);
        EXPECT_NE(result.find(qvtest::tooDeepRefusal(c.named)), std::string::npos) << result;
    }
}

}  // namespace
