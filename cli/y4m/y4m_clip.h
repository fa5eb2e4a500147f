// SPDX-License-Identifier: BSD-2-Clause
#pragma once
// A YUV4MPEG2 file read in any order, for the tuner: on opening, the header
// is checked and every frame's header is read and its picture bytes passed
// over (with the filter command's messages for a damaged or truncated
// stream), so that any frame can then be read from its offset.

#include <cstdint>
#include <string>
#include <vector>

#include "cli/io/input_file.h"
#include "tune/clip_source.h"

namespace zidizaz::cli {

class Y4mClip : public tune::ClipSource {
public:
    // Throws CliError (UsageError for something that is no regular file).
    explicit Y4mClip(const std::string& path);

    const tune::ClipDescription& description() const override { return description_; }
    void readFrame(std::int64_t index, std::vector<std::uint8_t>& payload) override;

private:
    InputFile file_;
    tune::ClipDescription description_;
    std::vector<std::uint64_t> payloadOffsets_;
};

}  // namespace zidizaz::cli
