// The loader tests read movies as a host that plays them does: with the
// runtime's tag loaders installed (LoaderAloneTest.cpp runs without them).
#include "Gmv/Player/GMvRuntime.h"

#include <gtest/gtest.h>

namespace {

class RuntimeEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { ASSERT_TRUE(GMv_RegisterRuntime()); }
};

const ::testing::Environment* const Registered = ::testing::AddGlobalTestEnvironment(new RuntimeEnvironment);

}  // namespace
