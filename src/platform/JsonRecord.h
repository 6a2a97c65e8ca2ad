// JSON for plain records. A record lists its fields once, in order:
//
//   struct Point { float x = 0; std::vector<int> tags;
//       template <class V> void Fields(V& v) { v("x", x); v("tags", tags); } };
//
// ToJson writes them in that order, compact; floats in the shortest form that reads back
// to the same 32-bit float. FromJson fills fields by key: unknown keys are ignored, missing
// keys keep their values, a value of the wrong type fails the whole read.
#pragma once
#include <charconv>
#include <climits>
#include <limits>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/DataFile.h"
#include "platform/Math.h"

namespace ps {

namespace json_detail {

// The fallback: a type has no usable Fields unless the specialization below matches.
template <class T, class = void>
struct HasFields : std::false_type {};
// Stands in for Writer and Reader in the test for Fields, so its call accepts a field of whatever
// type.
struct NullVisitor {
    template <class F>
    void operator()(const char*, F&) {}
};
// Chosen when T has a Fields that accepts a visitor. Otherwise the expression is invalid, the
// specialization drops out without an error, and the static_asserts below can report the
// unsupported type.
template <class T>
struct HasFields<T, std::void_t<decltype(std::declval<T&>().Fields(std::declval<NullVisitor&>()))>> : std::true_type {};

void WriteFloat(std::string& out, float f);
void WriteString(std::string& out, const std::string& s);

// The visitor that writes a record: its Fields calls this once per field, and each call appends a
// key and a value to the shared buffer. One Writer serves one JSON object, because first_ places
// that object's commas; a nested record gets a Writer of its own.
class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}
    template <class F>
    void operator()(const char* key, const F& value) {
        if (!first_) out_ += ',';
        first_ = false;
        WriteString(out_, key);
        out_ += ':';
        WriteValue(out_, value);
    }

    // Picks the form at compile time from the exact type, and the order of the branches matters.
    // bool is also integral, and a string also has begin, end and value_type, so both must be
    // caught before the wider tests.
    template <class F>
    static void WriteValue(std::string& out, const F& v) {
        if constexpr (std::is_same_v<F, bool>) {
            out += v ? "true" : "false";
        } else if constexpr (std::is_integral_v<F>) {
            out += std::to_string(v);
        } else if constexpr (std::is_same_v<F, float>) {
            WriteFloat(out, v);
        } else if constexpr (std::is_same_v<F, double>) {
            // Doubles are narrowed to float precision: 16777217 is written as 16777216. One too
            // large for a float turns infinite and is written as 0.
            WriteFloat(out, static_cast<float>(v));
        } else if constexpr (std::is_same_v<F, std::string>) {
            WriteString(out, v);
        } else if constexpr (std::is_same_v<F, Vec2>) {
            out += "{\"x\":";
            WriteFloat(out, v.x);
            out += ",\"y\":";
            WriteFloat(out, v.y);
            out += '}';
        } else if constexpr (std::is_same_v<F, Vec3>) {
            out += "{\"x\":";
            WriteFloat(out, v.x);
            out += ",\"y\":";
            WriteFloat(out, v.y);
            out += ",\"z\":";
            WriteFloat(out, v.z);
            out += '}';
        } else if constexpr (requires { v.begin(); v.end(); typename F::value_type; }) {
            out += '[';
            bool first = true;
            for (const auto& e : v) {
                if (!first) out += ',';
                first = false;
                WriteValue(out, e);
            }
            out += ']';
        } else {
            static_assert(HasFields<F>::value, "field type not supported by the JSON writer");
            out += '{';
            Writer w(out);
            // Fields is not const because the Reader fills records through it too. The Writer
            // takes values by const reference, so it changes nothing.
            const_cast<F&>(v).Fields(w);
            out += '}';
        }
    }

private:
    std::string& out_;
    bool first_ = true;
};

// The visitor that fills a record: each call looks up one key in obj_. The error string is shared
// with nested readers, and once it is set the remaining calls return at once, so the first error
// is the one reported. The JSON object and the error string are held by reference and must outlive
// the Reader.
class Reader {
public:
    Reader(const nlohmann::json& obj, std::string& error, std::string path)
        : obj_(obj), error_(error), path_(std::move(path)) {}
    template <class F>
    void operator()(const char* key, F& value) {
        if (!error_.empty()) return;
        auto it = obj_.find(key);
        if (it == obj_.end()) return;
        // The path grows with the nesting, so an error can name "points[2].x".
        ReadValue(*it, value, error_, path_.empty() ? std::string(key) : path_ + "." + key);
    }

    // Reports failure only through `error`, and v may then be partly filled, as when the second
    // field of a record is wrong. FromJson therefore reads into a copy.
    template <class F>
    static void ReadValue(const nlohmann::json& j, F& v, std::string& error, const std::string& where) {
        auto fail = [&](const char* want) { error = "field '" + where + "' is not " + want; };
        if constexpr (std::is_same_v<F, bool>) {
            if (!j.is_boolean()) return fail("a boolean");
            v = j.get<bool>();
        } else if constexpr (std::is_integral_v<F>) {
            // The test goes by how the number is written: 3.0 is held as a float and refused here.
            if (!j.is_number_integer()) return fail("an integer");
            // Numbers above the signed range are held unsigned; read as signed they would wrap.
            if (j.is_number_unsigned() && j.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
                return fail("an integer in range");
            const auto n = j.get<long long>();
            // A uint8_t field takes 0 to 255, so 300 is refused rather than wrapped to 44.
            if (n < static_cast<long long>(std::numeric_limits<F>::min()) ||
                n > static_cast<long long>(std::numeric_limits<F>::max()))
                return fail("an integer in range");
            v = static_cast<F>(n);
        } else if constexpr (std::is_floating_point_v<F>) {
            // Integers pass as well, so 3 fills a float field.
            if (!j.is_number()) return fail("a number");
            v = static_cast<F>(j.get<double>());
        } else if constexpr (std::is_same_v<F, std::string>) {
            if (!j.is_string()) return fail("a string");
            v = j.get<std::string>();
        } else if constexpr (std::is_same_v<F, Vec2> || std::is_same_v<F, Vec3>) {
            if (!j.is_object()) return fail("an object with x, y[, z]");
            const char* keys[] = {"x", "y", "z"};
            // length() is 2 for Vec2 and 3 for Vec3, so z is looked up only for Vec3. An absent
            // component keeps its value.
            for (int i = 0; i < F::length(); ++i) {
                auto it = j.find(keys[i]);
                if (it == j.end()) continue;
                if (!it->is_number()) return fail("an object of numbers");
                v[i] = static_cast<float>(it->template get<double>());
            }
        } else if constexpr (requires { v.push_back(std::declval<typename F::value_type>()); }) {
            if (!j.is_array()) return fail("an array");
            // Built apart, so that the array replaces the old elements instead of adding to them,
            // and a bad element leaves v as it was.
            F out;
            for (size_t i = 0; i < j.size(); ++i) {
                // Starts from the type's defaults, so keys absent from an element do not pick up
                // values from the element before it.
                typename F::value_type e{};
                ReadValue(j[i], e, error, where + "[" + std::to_string(i) + "]");
                if (!error.empty()) return;
                out.push_back(std::move(e));
            }
            v = std::move(out);
        } else {
            static_assert(HasFields<F>::value, "field type not supported by the JSON reader");
            if (!j.is_object()) return fail("an object");
            Reader r(j, error, where);
            v.Fields(r);
        }
    }

private:
    const nlohmann::json& obj_;
    std::string& error_;
    std::string path_;
};

/// Checks that `text` is valid UTF-8 (no BOM required or allowed to matter).
bool IsValidUtf8(const std::string& text);

}  // namespace json_detail

/// The record as compact JSON, fields in declaration order.
template <class T>
std::string ToJson(const T& record) {
    std::string out;
    json_detail::Writer::WriteValue(out, record);
    return out;
}

/// Fills `record` from `text`. On failure returns false, sets `error` and leaves `record`
/// unchanged.
template <class T>
bool FromJson(const std::string& text, T& record, std::string* error = nullptr) {
    std::string err;
    if (!json_detail::IsValidUtf8(text)) {
        err = "text is not valid UTF-8";
    } else if (JsonNestsDeeper(text)) {
        err = JsonDepthWhy();
    } else {
        // The false turns exceptions off: malformed text gives a discarded value, tested next.
        nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
        if (j.is_discarded()) {
            err = "text is not valid JSON";
        } else if (!j.is_object()) {
            err = "text is not a JSON object";
        } else {
            // Starting from a copy gives absent keys their present values and keeps a failed read
            // away from the caller's record.
            T tmp = record;
            json_detail::Reader r(j, err, "");
            tmp.Fields(r);
            if (err.empty()) {
                record = std::move(tmp);
                return true;
            }
        }
    }
    if (error) *error = err;
    return false;
}

}  // namespace ps
