// Sub-commands of the game binary ("pinsmith check-stages"), registered by game code.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ps {

class Commands {
public:
    /// A command gets the arguments after its name and returns the process exit code.
    using Fn = std::function<int(const std::vector<std::string>& args)>;
    static void Register(const std::string& name, Fn fn) { Table()[name] = std::move(fn); }
    static const Fn* Find(const std::string& name) {
        auto it = Table().find(name);
        return it == Table().end() ? nullptr : &it->second;
    }

private:
    static std::map<std::string, Fn>& Table() {
        static std::map<std::string, Fn>* t = new std::map<std::string, Fn>;
        return *t;
    }
};

}  // namespace ps
