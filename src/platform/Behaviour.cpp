/*
 * Gives a behaviour its named methods and passes its sequences and delayed calls on to Engine.
 * AddMethod fills two parallel tables, methods_ and numberMethods_, in which one index means the
 * same method. Callers either search by name with Call, or get an index from MethodIndex and use
 * CallAt. The ArgTo functions convert an argument to the type a method wants, with a zero, false
 * or empty value when no conversion applies.
 */
#include "platform/Behaviour.h"

#include <cmath>

#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/SceneObject.h"

namespace ps {

Behaviour::Behaviour() { Engine::RegisterBehaviour(this); }

// The copied entries work on the new object because the calls pass `this` in. Sequences and
// pending invokes are not carried over, and the copy needs its own registration.
Behaviour::Behaviour(const Behaviour& o) : Component(o), methods_(o.methods_), numberMethods_(o.numberMethods_) {
    Engine::RegisterBehaviour(this);
}

NumberMethod Behaviour::NumberMethodAt(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= numberMethods_.size()) return {};
    return numberMethods_[static_cast<size_t>(index)];
}

Behaviour::~Behaviour() {
    // Sequences and delayed calls go before the registration, so Engine is not left with work for
    // a destroyed object. The null name cancels them all.
    ++methodsChanged_;
    Engine::StopSequences(this);
    Engine::CancelInvoke(this, nullptr);
    Engine::UnregisterBehaviour(this);
}

void Behaviour::StartSequence(Co co) { Engine::StartSequence(this, std::move(co)); }
void Behaviour::StopAllSequences() { Engine::StopSequences(this); }
void Behaviour::Invoke(const std::string& name, float delaySeconds) { Engine::AddInvoke(this, name, delaySeconds); }
void Behaviour::CancelInvoke(const std::string& name) { Engine::CancelInvoke(this, &name); }
void Behaviour::CancelInvoke() { Engine::CancelInvoke(this, nullptr); }
bool Behaviour::IsInvoking(const std::string& name) const { return Engine::IsInvoking(this, name); }

void Behaviour::AddMethod(const std::string& name, Method m, NumberMethod number) {
    // A method running in place (CallAt) lives in this table: keep the table, change a copy.
    if (callDepth_ > 0) {
        auto copy = methods_;
        // Moving the vector keeps its elements where they are, so the running function stays valid
        // in retired_ while later changes go to the copy.
        retired_.push_back(std::move(methods_));
        methods_ = std::move(copy);
    }
    for (size_t i = 0; i < methods_.size(); ++i)
        if (methods_[i].first == name) {
            // Replacing in place keeps the method's index. The counter marks that an existing
            // entry changed; appending leaves it alone, since earlier indices keep their meaning.
            methods_[i].second = std::move(m);
            numberMethods_[i] = number;
            ++methodsChanged_;
            return;
        }
    methods_.emplace_back(name, std::move(m));
    numberMethods_.push_back(number);
}

bool Behaviour::Exposes(const std::string& name) const {
    for (auto& [n, fn] : methods_)
        if (n == name) return true;
    return false;
}

int Behaviour::MethodIndex(const std::string& name) const {
    for (size_t i = 0; i < methods_.size(); ++i)
        if (methods_[i].first == name) return static_cast<int>(i);
    // CallAt and NumberMethodAt both accept -1 and treat it as no method.
    return -1;
}

bool Behaviour::CallAt(int index, const CallArg& arg) {
    if (index < 0 || static_cast<size_t>(index) >= methods_.size()) return false;
    struct Depth {
        Behaviour* b;
        explicit Depth(Behaviour* self) : b(self) { ++b->callDepth_; }
        ~Depth() {
            // The destructor lowers the depth even if the method throws. With nested calls only
            // the outermost one frees the retired tables, as outer methods may still be running
            // from them.
            if (--b->callDepth_ == 0 && !b->retired_.empty()) b->retired_.clear();
        }
    } depth(this);
    methods_[static_cast<size_t>(index)].second(this, arg);
    return true;
}

bool Behaviour::Call(const std::string& name, const CallArg& arg) {
    for (auto& [n, fn] : methods_)
        if (n == name) {
            Method m = fn;  // the call may expose more methods
            m(this, arg);
            return true;
        }
    return false;
}

int Behaviour::ArgToInt(const CallArg& a) {
    if (auto* i = std::get_if<int>(&a)) return *i;
    if (auto* f = std::get_if<float>(&a)) {
        if (!std::isfinite(*f)) return 0;
        // Cuts towards zero: 2.9 gives 2 and -2.9 gives -2. NaN and infinities were turned into 0
        // above, since converting them to int is undefined.
        return static_cast<int>(std::trunc(*f));
    }
    if (auto* b = std::get_if<bool>(&a)) return *b ? 1 : 0;
    return 0;
}
float Behaviour::ArgToFloat(const CallArg& a) {
    if (auto* f = std::get_if<float>(&a)) return *f;
    if (auto* i = std::get_if<int>(&a)) return static_cast<float>(*i);
    if (auto* b = std::get_if<bool>(&a)) return *b ? 1.0f : 0.0f;
    return 0.0f;
}
bool Behaviour::ArgToBool(const CallArg& a) {
    if (auto* b = std::get_if<bool>(&a)) return *b;
    if (auto* i = std::get_if<int>(&a)) return *i != 0;
    // Tests the float itself, so 0.5 is true here although ArgToInt makes it 0.
    if (auto* f = std::get_if<float>(&a)) return *f != 0.0f;
    return false;
}
std::string Behaviour::ArgToString(const CallArg& a) {
    if (auto* s = std::get_if<std::string>(&a)) return *s;
    if (auto* i = std::get_if<int>(&a)) return std::to_string(*i);
    // Floats and bools are not turned into text; they give an empty string.
    return "";
}

}  // namespace ps
