// With the runtime registered, the layers together read every tag that has
// a loader in the movie format's table, and nothing else.
#include "Gmv/Loader/GMvLoader.h"
#include "Gmv/Loader/GMvTagTable.h"
#include "Gmv/Player/GMvRuntime.h"

#include <gtest/gtest.h>

#include <set>

TEST(RuntimeTagTableTest, LoaderAndRuntimeTogetherReadEveryTagOfTheTable)
{
    ASSERT_TRUE(GMv_RegisterRuntime());
    ASSERT_TRUE(GMv_RegisterRuntime());
    GMvLoader loader;  // installs the stand-in definition loaders
    const std::set<int> read = {0,  2,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 20, 21, 22, 24, 26, 28, 32, 33, 34,
                                35, 36, 37, 39, 43, 46, 48, 56, 57, 59, 62, 69, 70, 71, 74, 75, 77, 78, 83, 84,
                                1000, 1001, 1002, 1003, 1004, 1005};
    for (int code = -1; code <= 1010; ++code)
        EXPECT_EQ(GMv_GetTagLoader(code) != nullptr, read.count(code) == 1) << code;
}
