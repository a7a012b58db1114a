// The median of a benchmark's rounds (the mean of the middle two when they
// are even in number), which a noisy round moves less than the mean.
#pragma once

#include <algorithm>
#include <vector>

inline double median(std::vector<double> rounds) {
    std::sort(rounds.begin(), rounds.end());
    const size_t n = rounds.size();
    return n % 2 ? rounds[n / 2] : (rounds[n / 2 - 1] + rounds[n / 2]) / 2;
}
