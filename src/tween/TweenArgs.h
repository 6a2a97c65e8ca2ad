// The table of named arguments a tween is started from. Names are matched without regard
// to letter case; whole numbers and doubles are kept as 32-bit floats.
#pragma once
#include <concepts>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/Math.h"
#include "tween/Easing.h"

namespace ps {

/// One argument value: a number, a vector, a name, a flag, a curve, a loop type or a
/// per-step callback taking the running value.
class TweenArg {
public:
    using Callback = std::function<void(float)>;
    using Value = std::variant<float, Vec3, std::string, bool, EaseType, LoopType, Callback>;

    TweenArg(float v) : value_(v) {}
    TweenArg(double v) : value_(static_cast<float>(v)) {}
    TweenArg(int v) : value_(static_cast<float>(v)) {}
    TweenArg(Vec3 v) : value_(v) {}
    TweenArg(Vec2 v) : value_(ToVec3(v)) {}  ///< widened with z = 0
    TweenArg(const char* v) : value_(std::string(v ? v : "")) {}
    TweenArg(std::string v) : value_(std::move(v)) {}
    TweenArg(bool v) : value_(v) {}
    TweenArg(EaseType v) : value_(v) {}
    TweenArg(LoopType v) : value_(v) {}
    /// Any callable taking the running float (a lambda, a std::function).
    template <class F>
        requires std::invocable<F&, float> && (!std::same_as<std::decay_t<F>, TweenArg>)
    TweenArg(F f) : value_(Callback(std::move(f))) {}

    const Value& value() const { return value_; }
    /// Same type and value; callbacks are never equal.
    bool operator==(const TweenArg& o) const;

private:
    Value value_;
};

class TweenArgs {
public:
    TweenArgs() = default;
    /// `TweenArgs{{"position", pos}, {"time", 0.5f}, {"easeType", EaseType::Linear}}`; a name
    /// given twice keeps the last value.
    TweenArgs(std::initializer_list<std::pair<std::string, TweenArg>> items);

    /// Sets `name` (replacing a value under the same name in any letter case).
    TweenArgs& Set(std::string_view name, TweenArg value);
    bool Has(std::string_view name) const { return Find(name) != nullptr; }
    /// The value under `name` in any letter case, or null.
    const TweenArg* Find(std::string_view name) const;

    /// Typed reads; empty when absent or of another type.
    std::optional<float> GetFloat(std::string_view name) const;
    std::optional<Vec3> GetVec3(std::string_view name) const;
    std::optional<std::string> GetString(std::string_view name) const;
    std::optional<bool> GetBool(std::string_view name) const;

    int Size() const { return static_cast<int>(items_.size()); }
    /// The same names with equal values (order and letter case ignored).
    bool SameAs(const TweenArgs& o) const;

private:
    std::vector<std::pair<std::string, TweenArg>> items_;
};

}  // namespace ps
