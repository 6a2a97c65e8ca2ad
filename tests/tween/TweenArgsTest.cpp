// The argument table: names in any letter case, numbers as 32-bit floats, equality for the
// replacement rule.
#include <gtest/gtest.h>

#include "tween/TweenArgs.h"

namespace ps {
namespace {

TEST(TweenArgsTest, NamesMatchInAnyLetterCaseAndTheLastValueWins) {
    // "TIME" and "time" fall into one entry, so three initialisers leave a size of 2. The later
    // value 2 overwrites 0.5 and, being a number, reads back as 2.0f.
    TweenArgs a{{"easeType", "linear"}, {"TIME", 0.5f}, {"time", 2}};
    EXPECT_EQ(a.Size(), 2);
    EXPECT_EQ(a.GetFloat("Time"), 2.0f);
    EXPECT_EQ(a.GetString("EASETYPE"), "linear");
    // Setting under another spelling overwrites the stored string with an EaseType, so an entry
    // may change its type without a second one appearing.
    a.Set("EaseType", EaseType::EaseInQuad);
    EXPECT_EQ(a.Size(), 2);
    EXPECT_EQ(std::get<EaseType>(a.Find("easetype")->value()), EaseType::EaseInQuad);
    // Only the whole name matches; a prefix such as "tim" finds nothing.
    EXPECT_FALSE(a.Has("tim"));
}

TEST(TweenArgsTest, IntegersAndDoublesAreKeptAsFloatsAndOtherTypesStayApart) {
    TweenArgs a{{"i", 7}, {"d", 0.1}, {"f", 0.1f}, {"flag", true}, {"v2", Vec2(1, 2)}, {"name", std::string("FadeValue")}};
    EXPECT_EQ(a.GetFloat("i"), 7.0f);
    EXPECT_EQ(a.GetFloat("d"), 0.1f);  // the double rounds to the same float as the literal
    EXPECT_EQ(a.GetFloat("f"), a.GetFloat("d"));
    EXPECT_EQ(a.GetBool("flag"), true);
    EXPECT_FALSE(a.GetFloat("flag").has_value()) << "a flag is not a number";
    // A two-component vector is readable as a Vec3, with z filled in as 0.
    EXPECT_EQ(a.GetVec3("v2"), Vec3(1, 2, 0));
    EXPECT_EQ(a.GetString("name"), "FadeValue");
    EXPECT_FALSE(a.GetVec3("name").has_value());
    EXPECT_FALSE(a.GetFloat("missing").has_value());
}

TEST(TweenArgsTest, SameAsComparesNamesAndValuesNotOrderOrCase) {
    const TweenArgs a{{"position", Vec3(1, 2, 3)}, {"time", 0.5f}, {"easeType", EaseType::Linear}};
    // The double 0.5 equals the float 0.5f here because both are held as floats.
    EXPECT_TRUE(a.SameAs(TweenArgs{{"EASETYPE", EaseType::Linear}, {"Time", 0.5}, {"position", Vec3(1, 2, 3)}}));
    EXPECT_FALSE(a.SameAs(TweenArgs{{"position", Vec3(1, 2, 3)}, {"time", 0.5f}}));
    EXPECT_FALSE(a.SameAs(TweenArgs{{"position", Vec3(1, 2, 3)}, {"time", 0.6f}, {"easeType", EaseType::Linear}}));
    // Size and values agree with the first table and only one name differs, so this fails on the
    // name alone.
    EXPECT_FALSE(a.SameAs(TweenArgs{{"position", Vec3(1, 2, 3)}, {"time", 0.5f}, {"speed", EaseType::Linear}}));
    const TweenArgs cb{{"onUpdate", [](float) {}}};
    EXPECT_FALSE(cb.SameAs(cb)) << "callables cannot be compared, so never count as the same";
}

}  // namespace
}  // namespace ps
