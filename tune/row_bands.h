// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// Spreads work over the rows of a frame: the conversions and views the tuner
// makes at every change of a control would otherwise take longer than the
// filtering on all cores.

#include <cstdint>
#include <exception>
#include <thread>
#include <vector>

namespace zidizaz::tune {

// Calls work(firstRow, endRow) for bands covering [0, rows), each starting at
// a multiple of `granule` rows, on up to `threads` threads (this one among
// them), and returns when all are done. The first exception a band throws is
// rethrown here.
template <typename Work>
void forEachBand(std::int32_t rows, std::int32_t granule, std::int32_t threads, const Work& work) {
    const std::int32_t groups = (rows + granule - 1) / granule;
    const std::int32_t bands = std::max<std::int32_t>(1, std::min(threads, groups));
    std::vector<std::exception_ptr> failures(static_cast<std::size_t>(bands));
    auto band = [&](std::int32_t index) {
        const std::int32_t first = static_cast<std::int32_t>(std::int64_t{groups} * index / bands) * granule;
        const std::int32_t end = std::min(rows, static_cast<std::int32_t>(std::int64_t{groups} * (index + 1) / bands) * granule);
        try {
            if (first < end) work(first, end);
        } catch (...) {
            failures[static_cast<std::size_t>(index)] = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    for (std::int32_t index = 1; index < bands; ++index) helpers.emplace_back(band, index);
    band(0);
    for (std::thread& helper : helpers) helper.join();
    for (const std::exception_ptr& failure : failures) {
        if (failure) std::rethrow_exception(failure);
    }
}

}  // namespace zidizaz::tune
