// Easing curves against the published equations, written out again here in their
// (t, b, c, d) form in double precision, and the curve names of the argument table.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "tween/Easing.h"

namespace ps {
namespace {

using Ref4 = std::function<double(double t, double b, double c, double d)>;

// Keeps a second, independent form of each curve and holds Easing::Evaluate against it. In the
// equations t is the elapsed time, b the start, c the change and d the duration. Curves() joins
// each equation with its enum value and name, and three of the tests loop over that one table. A
// few fixed values are checked besides, so the equations are not the only witness.
const double kPi = std::acos(-1.0);

// Four parabolas with the factor 7.5625 = 2.75 * 2.75, so the first one reaches 1 at t = 1/2.75.
// The first condition also turns t into a fraction of d, and the later comparisons rely on that.
// For a fraction of 0.5 the second piece applies: t becomes -0.04545, the square term 0.015625 and
// the result 0.765625.
double OutBounceRef(double t, double b, double c, double d) {
    if ((t /= d) < (1 / 2.75)) return c * (7.5625 * t * t) + b;
    if (t < (2 / 2.75)) {
        // Moves the zero of t to the middle of this piece, where the curve dips to .75. At both
        // edges the square term adds .25, so the pieces join at 1.
        t -= (1.5 / 2.75);
        return c * (7.5625 * t * t + .75) + b;
    }
    if (t < (2.5 / 2.75)) {
        // Half the width is now 0.25/2.75, which adds .0625 at the edges and meets 1 again.
        t -= (2.25 / 2.75);
        return c * (7.5625 * t * t + .9375) + b;
    }
    t -= (2.625 / 2.75);
    return c * (7.5625 * t * t + .984375) + b;
}
double InBounceRef(double t, double b, double c, double d) { return c - OutBounceRef(d - t, 0, c, d) + b; }

double InElasticRef(double t, double b, double c, double d) {
    // The bare formula does not begin exactly at b: the factor 2^-10 leaves it about 0.0005 of the
    // change below. Both ends are therefore returned directly.
    if (t == 0) return b;
    if ((t /= d) == 1) return b + c;
    // The period is .3 of the duration and s is a quarter of it. At the end the sine is therefore
    // -1, and the leading minus brings the curve to b + c.
    const double p = d * .3, a = c, s = p / 4;
    t -= 1;
    return -(a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
}
double OutElasticRef(double t, double b, double c, double d) {
    if (t == 0) return b;
    if ((t /= d) == 1) return b + c;
    const double p = d * .3, a = c, s = p / 4;
    // At a fraction of 0.15 the sine stands at its first peak of 1 and the decay at 2^-1.5, so the
    // curve reaches about 1.35355 of the change.
    return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) + c + b;
}
double InOutElasticRef(double t, double b, double c, double d) {
    if (t == 0) return b;
    // From here t counts half durations, so the end is 2 and the middle is 1.
    if ((t /= d / 2) == 2) return b + c;
    // The period is stretched to .45 of the duration, since each half has only half the time to
    // swing.
    const double p = d * (.3 * 1.5), a = c, s = p / 4;
    if (t < 1) {
        t -= 1;
        return -.5 * (a * std::pow(2, 10 * t) * std::sin((t * d - s) * (2 * kPi) / p)) + b;
    }
    t -= 1;
    // At the middle the sine is -1, giving -.5 + 1 = .5 of the change, the same value with which
    // the first half ends.
    return a * std::pow(2, -10 * t) * std::sin((t * d - s) * (2 * kPi) / p) * .5 + c + b;
}

struct Curve {
    EaseType ease;
    const char* name;
    Ref4 ref;
};

// Each curve has one row here, and a new one needs its row too, or the size check in the first
// test fails.
std::vector<Curve> Curves() {
    // The overshoot factor of the Back curves. The lambdas capture it by value because they
    // outlive this function.
    const double s = 1.70158;
    return {
        {EaseType::Linear, "linear", [](double t, double b, double c, double d) { return c * t / d + b; }},
        {EaseType::EaseInQuad, "easeInQuad", [](double t, double b, double c, double d) { t /= d; return c * t * t + b; }},
        {EaseType::EaseOutQuad, "easeOutQuad", [](double t, double b, double c, double d) { t /= d; return -c * t * (t - 2) + b; }},
        {EaseType::EaseInOutQuad, "easeInOutQuad",
         [](double t, double b, double c, double d) {
             // Below 1 this is the first half. A fraction of 0.25 becomes t = 0.5 and gives 0.5 *
             // 0.25 = 0.125.
             if ((t /= d / 2) < 1) return c / 2 * t * t + b;
             t -= 1;
             return -c / 2 * (t * (t - 2) - 1) + b;
         }},
        {EaseType::EaseInCubic, "easeInCubic", [](double t, double b, double c, double d) { t /= d; return c * t * t * t + b; }},
        {EaseType::EaseOutCubic, "easeOutCubic",
         [](double t, double b, double c, double d) { t = t / d - 1; return c * (t * t * t + 1) + b; }},
        {EaseType::EaseInOutCubic, "easeInOutCubic",
         [](double t, double b, double c, double d) {
             if ((t /= d / 2) < 1) return c / 2 * t * t * t + b;
             // Shifts the second half to run from -1 to 0. A fraction of 0.75 becomes -0.5 and
             // gives (-0.125 + 2) / 2 = 0.9375.
             t -= 2;
             return c / 2 * (t * t * t + 2) + b;
         }},
        {EaseType::EaseInQuart, "easeInQuart", [](double t, double b, double c, double d) { t /= d; return c * t * t * t * t + b; }},
        {EaseType::EaseOutQuart, "easeOutQuart",
         [](double t, double b, double c, double d) { t = t / d - 1; return -c * (t * t * t * t - 1) + b; }},
        {EaseType::EaseInOutQuart, "easeInOutQuart",
         [](double t, double b, double c, double d) {
             if ((t /= d / 2) < 1) return c / 2 * t * t * t * t + b;
             t -= 2;
             // An even power loses the sign of t, so the half is turned over by the leading minus:
             // at 0.75 it gives -(0.0625 - 2) / 2 = 0.96875.
             return -c / 2 * (t * t * t * t - 2) + b;
         }},
        {EaseType::EaseInQuint, "easeInQuint", [](double t, double b, double c, double d) { t /= d; return c * t * t * t * t * t + b; }},
        {EaseType::EaseOutQuint, "easeOutQuint",
         [](double t, double b, double c, double d) { t = t / d - 1; return c * (t * t * t * t * t + 1) + b; }},
        {EaseType::EaseInOutQuint, "easeInOutQuint",
         [](double t, double b, double c, double d) {
             if ((t /= d / 2) < 1) return c / 2 * t * t * t * t * t + b;
             t -= 2;
             return c / 2 * (t * t * t * t * t + 2) + b;
         }},
        {EaseType::EaseInSine, "easeInSine", [](double t, double b, double c, double d) { return -c * std::cos(t / d * (kPi / 2)) + c + b; }},
        {EaseType::EaseOutSine, "easeOutSine", [](double t, double b, double c, double d) { return c * std::sin(t / d * (kPi / 2)) + b; }},
        {EaseType::EaseInOutSine, "easeInOutSine",
         [](double t, double b, double c, double d) { return -c / 2 * (std::cos(kPi * t / d) - 1) + b; }},
        {EaseType::EaseInExpo, "easeInExpo",
         [](double t, double b, double c, double d) { return t == 0 ? b : c * std::pow(2, 10 * (t / d - 1)) + b; }},
        {EaseType::EaseOutExpo, "easeOutExpo",
         [](double t, double b, double c, double d) { return t == d ? b + c : c * (-std::pow(2, -10 * t / d) + 1) + b; }},
        {EaseType::EaseInOutExpo, "easeInOutExpo",
         [](double t, double b, double c, double d) {
             // An exponential never reaches zero, so both ends are returned directly. Otherwise
             // the start would be off by half of 2^-10 of the change.
             if (t == 0) return b;
             if (t == d) return b + c;
             if ((t /= d / 2) < 1) return c / 2 * std::pow(2, 10 * (t - 1)) + b;
             t -= 1;
             return c / 2 * (-std::pow(2, -10 * t) + 2) + b;
         }},
        {EaseType::EaseInCirc, "easeInCirc",
         [](double t, double b, double c, double d) { t /= d; return -c * (std::sqrt(1 - t * t) - 1) + b; }},
        {EaseType::EaseOutCirc, "easeOutCirc",
         [](double t, double b, double c, double d) { t = t / d - 1; return c * std::sqrt(1 - t * t) + b; }},
        {EaseType::EaseInOutCirc, "easeInOutCirc",
         [](double t, double b, double c, double d) {
             if ((t /= d / 2) < 1) return -c / 2 * (std::sqrt(1 - t * t) - 1) + b;
             // Needed for the root as well: for t above 1, 1 - t * t would be negative and the
             // result NaN.
             t -= 2;
             return c / 2 * (std::sqrt(1 - t * t) + 1) + b;
         }},
        {EaseType::EaseInBounce, "easeInBounce", InBounceRef},
        {EaseType::EaseOutBounce, "easeOutBounce", OutBounceRef},
        {EaseType::EaseInOutBounce, "easeInOutBounce",
         [](double t, double b, double c, double d) {
             // Each half runs a whole bounce at double speed and half height. A fraction of 0.25
             // gives 0.234375 / 2 = 0.1171875.
             if (t < d / 2) return InBounceRef(t * 2, 0, c, d) * .5 + b;
             return OutBounceRef(t * 2 - d, 0, c, d) * .5 + c * .5 + b;
         }},
        {EaseType::EaseInBack, "easeInBack",
         [s](double t, double b, double c, double d) { t /= d; return c * t * t * ((s + 1) * t - s) + b; }},
        {EaseType::EaseOutBack, "easeOutBack",
         [s](double t, double b, double c, double d) { t = t / d - 1; return c * (t * t * ((s + 1) * t + s) + 1) + b; }},
        {EaseType::EaseInOutBack, "easeInOutBack",
         [s](double t, double b, double c, double d) {
             // Both halves use this larger factor, about 2.595, so the dip and the overshoot stay
             // visible at half height.
             const double s2 = s * 1.525;
             if ((t /= d / 2) < 1) return c / 2 * (t * t * ((s2 + 1) * t - s2)) + b;
             t -= 2;
             return c / 2 * (t * t * ((s2 + 1) * t + s2) + 2) + b;
         }},
        {EaseType::EaseInElastic, "easeInElastic", InElasticRef},
        {EaseType::EaseOutElastic, "easeOutElastic", OutElasticRef},
        {EaseType::EaseInOutElastic, "easeInOutElastic", InOutElasticRef},
        // Our own two, as documented beside them.
        {EaseType::Spring, "spring",
         [](double t, double b, double c, double d) {
             t /= d;
             // The cube fades the swing to nothing at the end. At a third of the time the cosine
             // is -1, so the curve stands at 1 + 8/27, about 1.296.
             return c * (1 - std::pow(1 - t, 3) * std::cos(3 * kPi * t)) + b;
         }},
        {EaseType::Punch, "punch",
         [](double t, double b, double c, double d) {
             t /= d;
             // Three full swings that fade out. The change is only a strength here: the curve
             // starts at b and also ends at b.
             return c * (std::pow(1 - t, 2) * std::sin(6 * kPi * t)) + b;
         }},
    };
}

TEST(EasingTest, EveryCurveMatchesItsEquationAcrossThePass) {
    const auto curves = Curves();
    // Relies on Punch having the highest enum value, with counting from zero. A curve added after
    // it would go unnoticed here.
    ASSERT_EQ(curves.size(), static_cast<size_t>(EaseType::Punch) + 1) << "a curve is missing from the table";
    // The fractions fall on both sides of the joins at 1/2.75, 2/2.75 and 2.5/2.75, so every piece
    // of the bounce is tried, as are both exact ends.
    const double fractions[] = {0.0, 0.05, 0.1, 0.25, 1.0 / 3.0, 0.5, 0.6, 0.75, 0.9, 0.97, 1.0};
    for (const Curve& c : curves) {
        for (double f : fractions) {
            // Scaled by a start and change other than 0 and 1, then normalised back.
            const double expected = (c.ref(f * 2.5, 10.0, -4.0, 2.5) - 10.0) / -4.0;
            // For easeInQuad at 0.5 the reference gives 10 - 4 * 0.25 = 9, which normalises to
            // 0.25. The tolerance leaves room for float against double.
            EXPECT_NEAR(Easing::Evaluate(c.ease, static_cast<float>(f)), expected, 2e-5) << c.name << " at " << f;
        }
    }
}

TEST(EasingTest, KnownValuesAnchorTheTable) {
    struct Case {
        EaseType ease;
        float t;
        float value;
    };
    // These values do not pass through the reference equations, so a mistake made both there and
    // in Easing would still show.
    const Case cases[] = {
        {EaseType::EaseOutExpo, 0.5f, 0.96875f},           // 1 - 2^-5
        {EaseType::EaseInExpo, 0.5f, 0.03125f},            // 2^-5
        {EaseType::EaseOutBounce, 0.5f, 0.765625f},
        {EaseType::EaseInBack, 0.5f, -0.0876975f},         // the dip before the start
        {EaseType::EaseOutBack, 0.5f, 1.0876975f},         // the overshoot
        {EaseType::EaseInOutQuad, 0.25f, 0.125f},
        {EaseType::EaseInOutQuad, 0.75f, 0.875f},
        {EaseType::EaseOutQuad, 0.5f, 0.75f},
        {EaseType::EaseInQuad, 0.5f, 0.25f},
        {EaseType::EaseOutElastic, 0.15f, 1.35355339f},  // first peak: 1 + 2^-1.5
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Easing::Evaluate(c.ease, c.t), c.value, 1e-5f) << Easing::Name(c.ease) << " at " << c.t;
}

TEST(EasingTest, EndsAreExactAndOutOfRangeFractionsClamp) {
    for (const Curve& c : Curves()) {
        // Punch returns to where it began; the other curves finish at the full change.
        const float end = c.ease == EaseType::Punch ? 0.0f : 1.0f;
        // Exact on purpose: a rounding remainder at either end would leave a finished tween
        // slightly off its place.
        EXPECT_EQ(Easing::Evaluate(c.ease, 0.0f), 0.0f) << c.name;
        EXPECT_EQ(Easing::Evaluate(c.ease, 1.0f), end) << c.name;
        EXPECT_EQ(Easing::Evaluate(c.ease, -3.0f), 0.0f) << c.name;
        EXPECT_EQ(Easing::Evaluate(c.ease, 7.0f), end) << c.name;
        // NaN compares false with both bounds, so a plain range check lets it through. It has to
        // count as the start.
        EXPECT_EQ(Easing::Evaluate(c.ease, std::nanf("")), 0.0f) << c.name;
    }
}

TEST(EasingTest, NamesParseInAnyLetterCaseAndRoundTrip) {
    for (const Curve& c : Curves()) {
        EXPECT_STREQ(Easing::Name(c.ease), c.name);
        EXPECT_EQ(Easing::Parse(c.name), c.ease) << c.name;
        std::string upper = c.name;
        // The cast matters because toupper is undefined for negative char values.
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(Easing::Parse(upper), c.ease) << upper;
    }
    // One letter too many must fail, so a match on the beginning of a name is not enough.
    EXPECT_FALSE(Easing::Parse("easeOutQuadd").has_value());
    EXPECT_FALSE(Easing::Parse("").has_value());

    EXPECT_EQ(Easing::ParseLoop("PINGPONG"), LoopType::PingPong);
    EXPECT_EQ(Easing::ParseLoop("loop"), LoopType::Loop);
    EXPECT_EQ(Easing::ParseLoop("None"), LoopType::None);
    // Only the letter case is forgiven; a hyphen makes it a different word.
    EXPECT_FALSE(Easing::ParseLoop("ping-pong").has_value());
}

}  // namespace
}  // namespace ps
