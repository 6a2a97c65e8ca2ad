// Skips a machine may need (no GL context, no fonts) but CI must never take: with
// PINSMITH_NO_SKIP set (CI sets it) they fail instead, so a broken driver cannot pass as a skip.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>

#define PS_SKIP_UNLESS_CI(why)                                                      \
    do {                                                                            \
        if (std::getenv("PINSMITH_NO_SKIP")) {                                      \
            FAIL() << why << " (PINSMITH_NO_SKIP is set, so this is a failure)";    \
        } else {                                                                    \
            GTEST_SKIP() << why;                                                    \
        }                                                                           \
    } while (0)
