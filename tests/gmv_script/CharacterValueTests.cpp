#include "Gmv/Player/GMvCharacterHandle.h"
#include "Gmv/Script/GASValue.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Values only test the handle's link for null; no character is dereferenced.
alignas(16) char LiveCharacterA[16], LiveCharacterB[16];
GMvASCharacter* Fake(char* storage) { return reinterpret_cast<GMvASCharacter*>(storage); }

GMvCharacterHandle* MakeHandle(const char* path, GMvASCharacter* character)
{
    GMvCharacterHandle* h = new GMvCharacterHandle(GString("clip"), character);
    h->SetNamePath(GString(path));
    return h;
}

TEST(GASCharacterValue, PathTextTruthAndEquality)
{
    GASStringBuiltinManager strings;
    GASEnvironment env(&strings, 7);
    GMvCharacterHandle* ha = MakeHandle("_level0.hero", Fake(LiveCharacterA));
    GMvCharacterHandle* hb = MakeHandle("_level0.enemy", Fake(LiveCharacterB));
    {
        GASValue a, b;
        a.SetCharacterHandle(ha);
        b.SetCharacterHandle(hb);
        EXPECT_EQ(ha->GetRefCount(), 2);
        GASValue a2 = a;
        EXPECT_EQ(ha->GetRefCount(), 3);

        EXPECT_STREQ(a.ToString(&env).ToCStr(), "_level0.hero");
        EXPECT_TRUE(a.ToBool(&env));
        EXPECT_TRUE(std::isnan(a.ToNumber(&env)));
        EXPECT_TRUE(a.IsEqual(&env, a2));
        EXPECT_FALSE(a.IsEqual(&env, b));
        EXPECT_TRUE(GASValue(strings.CreateString("_level0.hero")).IsEqual(&env, a));
        EXPECT_EQ(a.ToPrimitive(&env).GetType(), GASValue::STRING);

        // Both characters removed: both paths are empty, so they compare equal.
        ha->ResetCharacter();
        hb->ResetCharacter();
        EXPECT_FALSE(a.ToBool(&env));
        EXPECT_TRUE(a.ToString(&env).IsEmpty());
        EXPECT_TRUE(a.IsEqual(&env, b));

        GASValue none;
        none.SetCharacterHandle(nullptr);
        EXPECT_FALSE(none.IsEqual(&env, a));
        GASValue none2 = none;
        EXPECT_TRUE(none.IsEqual(&env, none2));
        EXPECT_FALSE(a.IsEqual(&env, GASValue::Null()));
    }
    EXPECT_EQ(ha->GetRefCount(), 1);
    ha->Release();
    hb->Release();
}

} // namespace
