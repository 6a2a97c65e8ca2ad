/*
 * Turns a tween's progress into an eased fraction and matches curve and loop names to their enum
 * values. Evaluate clamps progress to 0..1 and then picks a formula. The polynomial and circular
 * families define just an ease-in function and get their other two forms from Out and InOut. Parse
 * and Name share one table indexed by enum value.
 */
#include "tween/Easing.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include <glm/gtc/constants.hpp>

namespace ps {
namespace {

constexpr float kPi = glm::pi<float>();
constexpr float kBackOvershoot = 1.70158f;  // about 10% overshoot
// Each half of the in-out curve is drawn at half height. This factor, about 2.595, dips 20% before
// halving, so about 10% remains.
constexpr float kBackOvershootInOut = kBackOvershoot * 1.525f;
constexpr float kElasticPeriod = 0.3f;

// Four parabolas that meet at height 1. 7.5625 is 2.75 squared, so the first reaches 1 at t =
// 1/2.75; the others dip to 0.75, 0.9375 and 0.984375 at their middles. At t = 2/2.75 the second
// gives 0.25 + 0.75 = 1.
float OutBounce(float t) {
    if (t < 1.0f / 2.75f) return 7.5625f * t * t;
    if (t < 2.0f / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

float InBounce(float t) { return 1.0f - OutBounce(1.0f - t); }

// Expo and elastic only approach their ends, so the ends are pinned.
float InExpo(float t) { return t <= 0.0f ? 0.0f : std::exp2(10.0f * (t - 1.0f)); }
// Unpinned, t = 1 would give 1 - 2^-10, about 0.999.
float OutExpo(float t) { return t >= 1.0f ? 1.0f : 1.0f - std::exp2(-10.0f * t); }

float InElastic(float t) {
    if (t <= 0.0f || t >= 1.0f) return t <= 0.0f ? 0.0f : 1.0f;
    // A quarter-period shift puts the sine at -1 when t reaches 1, so the formula itself runs into
    // 1 there.
    const float s = kElasticPeriod / 4.0f;
    t -= 1.0f;
    return -(std::exp2(10.0f * t) * std::sin((t - s) * (2.0f * kPi) / kElasticPeriod));
}

float OutElastic(float t) {
    if (t <= 0.0f || t >= 1.0f) return t <= 0.0f ? 0.0f : 1.0f;
    const float s = kElasticPeriod / 4.0f;
    // At t = 0 the sine is -1 and cancels the + 1; after that the swing around 1 shrinks as
    // 2^(-10t).
    return std::exp2(-10.0f * t) * std::sin((t - s) * (2.0f * kPi) / kElasticPeriod) + 1.0f;
}

float InOutElastic(float t) {
    if (t <= 0.0f || t >= 1.0f) return t <= 0.0f ? 0.0f : 1.0f;
    const float p = kElasticPeriod * 1.5f;
    const float s = p / 4.0f;
    // t now runs from -1 to 1. At 0 the wave is -1, so both branches give 0.5 and the halves join
    // without a jump.
    t = t * 2.0f - 1.0f;
    const float wave = std::sin((t - s) * (2.0f * kPi) / p);
    if (t < 0.0f) return -0.5f * std::exp2(10.0f * t) * wave;
    return 0.5f * std::exp2(-10.0f * t) * wave + 1.0f;
}

// The second half is the first turned about the point (0.5, 0.5): with InQuad, t = 0.75 gives 1 -
// 0.5 * 0.25 = 0.875.
float InOut(float (*in)(float), float t) {
    return t < 0.5f ? 0.5f * in(2.0f * t) : 1.0f - 0.5f * in(2.0f - 2.0f * t);
}

float InQuad(float t) { return t * t; }
float InCubic(float t) { return t * t * t; }
float InQuart(float t) { return t * t * t * t; }
float InQuint(float t) { return t * t * t * t * t; }
float InCirc(float t) { return 1.0f - std::sqrt(std::max(0.0f, 1.0f - t * t)); }
// Runs the ease-in curve backwards and upside down: with InQuad, t = 0.25 gives 1 - 0.5625 =
// 0.4375.
float Out(float (*in)(float), float t) { return 1.0f - in(1.0f - t); }

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // tolower is undefined for negative values other than EOF, hence the casts to unsigned char.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

// The order must follow EaseType, because Parse casts the index to the enum and Name does the
// reverse.
constexpr const char* kNames[] = {
    "linear",
    "easeInQuad", "easeOutQuad", "easeInOutQuad",
    "easeInCubic", "easeOutCubic", "easeInOutCubic",
    "easeInQuart", "easeOutQuart", "easeInOutQuart",
    "easeInQuint", "easeOutQuint", "easeInOutQuint",
    "easeInSine", "easeOutSine", "easeInOutSine",
    "easeInExpo", "easeOutExpo", "easeInOutExpo",
    "easeInCirc", "easeOutCirc", "easeInOutCirc",
    "easeInBounce", "easeOutBounce", "easeInOutBounce",
    "easeInBack", "easeOutBack", "easeInOutBack",
    "easeInElastic", "easeOutElastic", "easeInOutElastic",
    "spring",
    "punch",
};
constexpr int kCount = static_cast<int>(sizeof(kNames) / sizeof(kNames[0]));
// Relies on Punch being the last enumerator; it checks the count, not the order.
static_assert(kCount == static_cast<int>(EaseType::Punch) + 1, "one name per curve");

}  // namespace

float Easing::Evaluate(EaseType ease, float t) {
    if (!(t > 0.0f)) t = 0.0f;  // also NaN
    if (t > 1.0f) t = 1.0f;
    switch (ease) {
        case EaseType::Linear: return t;
        case EaseType::EaseInQuad: return InQuad(t);
        case EaseType::EaseOutQuad: return Out(InQuad, t);
        case EaseType::EaseInOutQuad: return InOut(InQuad, t);
        case EaseType::EaseInCubic: return InCubic(t);
        case EaseType::EaseOutCubic: return Out(InCubic, t);
        case EaseType::EaseInOutCubic: return InOut(InCubic, t);
        case EaseType::EaseInQuart: return InQuart(t);
        case EaseType::EaseOutQuart: return Out(InQuart, t);
        case EaseType::EaseInOutQuart: return InOut(InQuart, t);
        case EaseType::EaseInQuint: return InQuint(t);
        case EaseType::EaseOutQuint: return Out(InQuint, t);
        case EaseType::EaseInOutQuint: return InOut(InQuint, t);
        case EaseType::EaseInSine: return 1.0f - std::cos(t * (kPi / 2.0f));
        case EaseType::EaseOutSine: return std::sin(t * (kPi / 2.0f));
        case EaseType::EaseInOutSine: return -0.5f * (std::cos(kPi * t) - 1.0f);
        case EaseType::EaseInExpo: return InExpo(t);
        case EaseType::EaseOutExpo: return OutExpo(t);
        case EaseType::EaseInOutExpo:
            // The halves only approach their ends, missing them by about 0.0005, so 0 and 1 are
            // returned directly.
            if (t <= 0.0f || t >= 1.0f) return t;
            return t < 0.5f ? 0.5f * std::exp2(10.0f * (2.0f * t - 1.0f))
                            : 0.5f * (2.0f - std::exp2(-10.0f * (2.0f * t - 1.0f)));
        case EaseType::EaseInCirc: return InCirc(t);
        case EaseType::EaseOutCirc: return Out(InCirc, t);
        case EaseType::EaseInOutCirc: return InOut(InCirc, t);
        case EaseType::EaseInBounce: return InBounce(t);
        case EaseType::EaseOutBounce: return OutBounce(t);
        case EaseType::EaseInOutBounce: return InOut(InBounce, t);
        // Dips below 0 first: t = 0.5 gives about -0.088, so results are not confined to 0..1.
        case EaseType::EaseInBack: return t * t * ((kBackOvershoot + 1.0f) * t - kBackOvershoot);
        case EaseType::EaseOutBack: {
            const float u = t - 1.0f;
            return u * u * ((kBackOvershoot + 1.0f) * u + kBackOvershoot) + 1.0f;
        }
        case EaseType::EaseInOutBack: {
            const float s = kBackOvershootInOut;
            float u = 2.0f * t;
            if (u < 1.0f) return 0.5f * (u * u * ((s + 1.0f) * u - s));
            // Moves the second half to -1..0; at u = 1 both formulas give 0.5.
            u -= 2.0f;
            return 0.5f * (u * u * ((s + 1.0f) * u + s) + 2.0f);
        }
        case EaseType::EaseInElastic: return InElastic(t);
        case EaseType::EaseOutElastic: return OutElastic(t);
        case EaseType::EaseInOutElastic: return InOutElastic(t);
        case EaseType::Spring: {
            // A damped swing around the end: the cube keeps the last swings small.
            const float u = 1.0f - t;
            // Passes 1 at t = 1/6 and overshoots: t = 1/3 gives 1 + 8/27, about 1.296.
            return 1.0f - u * u * u * std::cos(3.0f * kPi * t);
        }
        case EaseType::Punch: {
            // Out toward the end in the first twelfth, then three shrinking swings back to 0.
            const float u = 1.0f - t;
            // Ends at 0 where the other curves end at 1; t = 1/12 gives about 0.84.
            return t >= 1.0f ? 0.0f : u * u * std::sin(6.0f * kPi * t);
        }
    }
    // Reached for a value outside the enum, which then acts as linear.
    return t;
}

// Case is ignored but the rest must match in full; an unknown or empty name gives nullopt, leaving
// the fallback to the caller.
std::optional<EaseType> Easing::Parse(std::string_view name) {
    for (int i = 0; i < kCount; ++i)
        if (SameName(name, kNames[i])) return static_cast<EaseType>(i);
    return std::nullopt;
}

const char* Easing::Name(EaseType ease) {
    const int i = static_cast<int>(ease);
    // The range check keeps a stray enum value from reading past the table; its name agrees with
    // Evaluate's linear fallback.
    return i >= 0 && i < kCount ? kNames[i] : "linear";
}

// Same matching as Parse: "PINGPONG" is accepted, "ping-pong" gives nullopt.
std::optional<LoopType> Easing::ParseLoop(std::string_view name) {
    if (SameName(name, "none")) return LoopType::None;
    if (SameName(name, "loop")) return LoopType::Loop;
    if (SameName(name, "pingPong")) return LoopType::PingPong;
    return std::nullopt;
}

}  // namespace ps
