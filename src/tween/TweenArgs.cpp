/*
 * Keeps tween arguments as name and value pairs, found by a linear search that ignores letter
 * case. Set holds each name once, and both the typed getters and SameAs rely on Find. Tween start
 * uses SameAs to tell a duplicate from a replacement.
 */
#include "tween/TweenArgs.h"

#include <cctype>
#include <type_traits>

namespace ps {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // The casts matter: tolower is undefined for negative char values other than EOF.
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

}  // namespace

bool TweenArg::operator==(const TweenArg& o) const {
    // Different types never match: EaseType::Linear and the string "linear" differ, though both
    // select the same curve.
    if (value_.index() != o.value_.index()) return false;
    return std::visit(
        [&](const auto& a) -> bool {
            using T = std::decay_t<decltype(a)>;
            if constexpr (std::is_same_v<T, Callback>)
                return false;  // two callables cannot be told apart
            else
                return a == std::get<T>(o.value_);
        },
        value_);
}

TweenArgs::TweenArgs(std::initializer_list<std::pair<std::string, TweenArg>> items) {
    // Going through Set means a repeated name keeps its last value.
    for (const auto& [name, value] : items) Set(name, value);
}

TweenArgs& TweenArgs::Set(std::string_view name, TweenArg value) {
    for (auto& [n, v] : items_)
        if (SameName(n, name)) {
            v = std::move(value);
            return *this;
        }
    items_.emplace_back(std::string(name), std::move(value));
    return *this;
}

// The result points into items_, so don't hold it across a later Set.
const TweenArg* TweenArgs::Find(std::string_view name) const {
    for (const auto& [n, v] : items_)
        if (SameName(n, name)) return &v;
    return nullptr;
}

std::optional<float> TweenArgs::GetFloat(std::string_view name) const {
    const TweenArg* a = Find(name);
    if (!a) return std::nullopt;
    // No conversion: a value of another type reads as absent.
    if (const float* f = std::get_if<float>(&a->value())) return *f;
    return std::nullopt;
}

std::optional<Vec3> TweenArgs::GetVec3(std::string_view name) const {
    const TweenArg* a = Find(name);
    if (!a) return std::nullopt;
    if (const Vec3* v = std::get_if<Vec3>(&a->value())) return *v;
    return std::nullopt;
}

std::optional<std::string> TweenArgs::GetString(std::string_view name) const {
    const TweenArg* a = Find(name);
    if (!a) return std::nullopt;
    if (const std::string* s = std::get_if<std::string>(&a->value())) return *s;
    return std::nullopt;
}

std::optional<bool> TweenArgs::GetBool(std::string_view name) const {
    const TweenArg* a = Find(name);
    if (!a) return std::nullopt;
    if (const bool* b = std::get_if<bool>(&a->value())) return *b;
    return std::nullopt;
}

// Order is irrelevant. With names unique and sizes equal, looking up one side's names is enough:
// {x: 1, time: 2} equals {TIME: 2, X: 1}.
bool TweenArgs::SameAs(const TweenArgs& o) const {
    if (items_.size() != o.items_.size()) return false;
    for (const auto& [n, v] : items_) {
        const TweenArg* other = o.Find(n);
        if (!other || !(*other == v)) return false;
    }
    return true;
}

}  // namespace ps
