// Small helpers shared by the benchmark programs: the median of a set of
// timings and the parsing of a count on the command line.
#ifndef BENCH_NUMBERS_H
#define BENCH_NUMBERS_H

#include <algorithm>
#include <cstdlib>
#include <vector>

// 0 for no values.
inline double median_of(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    if (n == 0) {
        return 0.0;
    }
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// A whole number from 1 to 10,000,000, the whole text; false otherwise.
inline bool parse_count(const char *text, int &value)
{
    char *end = nullptr;
    long parsed = strtol(text, &end, 10);
    if (end == text || *end != '\0' || parsed < 1 || parsed > 10000000) {
        return false;
    }
    value = static_cast<int>(parsed);
    return true;
}

#endif
