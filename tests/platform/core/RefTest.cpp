// Weak handles: widening is implicit, narrowing only through the checked cast.
#include <gtest/gtest.h>

#include <type_traits>

#include "platform/Object.h"

namespace ps {
namespace {

struct Base : Object {
    virtual ~Base() = default;
};
struct A : Base {};
struct B : Base {};

// The wrong direction must not compile: a Ref<Base> holding an A must never become a Ref<B>.
static_assert(std::is_convertible_v<Ref<A>, Ref<Base>>, "upcasts stay implicit");
static_assert(!std::is_constructible_v<Ref<B>, Ref<Base>>, "downcasts need RefCast");
static_assert(!std::is_constructible_v<Ref<B>, Ref<A>>, "no cast between siblings");

TEST(RefTest, CheckedCastReturnsTheTargetOnlyWhenItHasThatType) {
    auto a = std::make_unique<A>();
    Ref<Base> base = Ref<A>(a.get());
    EXPECT_EQ(RefCast<A>(base).Get(), a.get());
    EXPECT_FALSE(RefCast<B>(base));

    Ref<A> again = RefCast<A>(base);
    a.reset();
    EXPECT_FALSE(again);  // the cast handle watches the same life
    EXPECT_FALSE(RefCast<A>(base));
}

}  // namespace
}  // namespace ps
