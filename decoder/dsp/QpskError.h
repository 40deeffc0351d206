#pragma once
// The carrier loop's phase error for a derotated QPSK sample (x, y):
// sign(x)·y − sign(y)·x, sign(v) = 1 for v > 0 and −1 otherwise.

#include "dsp/Decision.h"

namespace dsp {

inline float qpskError(float x, float y) { return timesDecision(y, x) - timesDecision(x, y); }

// The same value with a shorter chain of dependent operations (the loop's
// speed is that chain): the four sums the decisions can pick are formed
// while the decisions are taken, then selected without branches (one-lane
// vectors, so that the compiler selects with masks). Each candidate is
// exactly the expression it stands for, signed zeros included.
[[gnu::always_inline]] inline float qpskErrorBySelection(float x, float y) {
    typedef float Lane __attribute__((vector_size(16)));
#if (defined(__x86_64__) || defined(__i386__)) && !defined(__clang__)
    // The values in lane 0, the other lanes left as they are: clearing them
    // would cost a step of the chain, and only lane 0 is read. (Clang 14's
    // code generator fails on these moves; it takes the portable form.)
    Lane vx, vy;
    asm("" : "=x"(vx) : "0"(x));
    asm("" : "=x"(vy) : "0"(y));
#else
    const Lane vx = {x};
    const Lane vy = {y};
#endif
    const Lane yMinusX = vy - vx;        // sign(x) = 1, sign(y) = 1
    const Lane yPlusX = vy + vx;         // sign(x) = 1, sign(y) = −1
    const Lane minusYMinusX = -vy - vx;  // sign(x) = −1, sign(y) = 1
    const Lane xMinusY = vx - vy;        // sign(x) = −1, sign(y) = −1
    const Lane zero = {};
    const Lane ifXPositive = vy > zero ? yMinusX : yPlusX;
    const Lane ifXNotPositive = vy > zero ? minusYMinusX : xMinusY;
    return (vx > zero ? ifXPositive : ifXNotPositive)[0];
}

}  // namespace dsp
