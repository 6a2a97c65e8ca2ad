// A copy of a list of live objects, to walk while the steps it calls add or drop members. The
// copy's storage goes back to `spare` afterwards, so a steady frame allocates nothing; a nested
// walk over the same list finds `spare` taken and simply gets storage of its own.
#pragma once
#include <utility>
#include <vector>

namespace ps {

template <class T>
class Snapshot {
public:
    template <class Range>
    Snapshot(std::vector<T>& spare, const Range& live) : spare_(spare) {
        items_.swap(spare_);
        items_.assign(live.begin(), live.end());
    }
    ~Snapshot() {
        items_.clear();
        if (items_.capacity() > spare_.capacity()) items_.swap(spare_);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<T>& spare_;
    std::vector<T> items_;
};

}  // namespace ps
