// SPDX-License-Identifier: BSD-2-Clause
#include "test_streams.h"

#include <cmath>
#include <random>

#include "cli/y4m/raw_yc_io.h"
#include "cli/y4m/y4m_header.h"

namespace zidizaz::cli::testing {

// Fills one frame with random codes that stay within the bit depth, 0 to 1023 at 10 bits. The seed
// alone decides the content, so a test can make the same payload again to compare with.
std::string randomPayload(const PictureFormat& format, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> code(0, (1 << format.bitDepth) - 1);
    const std::size_t samples = format.frameBytes() / format.bytesPerSample();
    std::string payload;
    payload.reserve(format.frameBytes());
    for (std::size_t i = 0; i < samples; ++i) {
        const int value = code(random);
        payload += static_cast<char>(value & 0xFF);
        // Two-byte samples go low byte first: 0x3A5 becomes A5 03.
        if (format.bytesPerSample() == 2) payload += static_cast<char>(value >> 8);
    }
    return payload;
}

// Only width and height are written from the format; anything else the header must say comes in
// parameters and has to agree with the format, which sets the payload size. Frame n uses seed + n,
// so randomPayload can reproduce it alone.
std::string y4mStream(const PictureFormat& format, const std::string& parameters, int frames, std::uint32_t seed,
                      const std::string& frameHeader) {
    std::string stream = "YUV4MPEG2 W" + std::to_string(format.width) + " H" + std::to_string(format.height);
    if (!parameters.empty()) stream += " " + parameters;
    stream += "\n";
    for (int frame = 0; frame < frames; ++frame) {
        stream += frameHeader + "\n" + randomPayload(format, seed + static_cast<std::uint32_t>(frame));
    }
    return stream;
}

std::vector<zidizaz_yc_pixel> pictureLikeFrame(std::int32_t width, std::int32_t height, std::uint32_t seed, bool wild) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-24, 24);
    std::uniform_int_distribution<int> anything(-32768, 32767);
    std::uniform_int_distribution<int> rare(0, 99);
    std::vector<zidizaz_yc_pixel> frame(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Blocky steps every 8 pixels on top of a gentle wave.
            const double wave = 1500.0 * std::sin(x / 23.0) * std::cos(y / 17.0);
            // Going right, the step runs 0, 37, 74, then 111 % 96 = 15, so neighbouring blocks
            // differ visibly.
            const int step = ((x / 8) * 37 + (y / 8) * 53) % 96;
            zidizaz_yc_pixel& pixel = frame[static_cast<std::size_t>(y) * width + x];
            // At the extremes this stays between 524 and 3667, well within 16 bits.
            pixel.y = static_cast<std::int16_t>(2048 + wave + step + noise(random));
            pixel.cb = static_cast<std::int16_t>(wave / 3 + noise(random));
            pixel.cr = static_cast<std::int16_t>(-wave / 4 + step + noise(random));
            // About 3 pixels in 100 become arbitrary 16-bit values. The draw happens only when
            // wild is set, so the same seed gives other noise with it than without.
            if (wild && rare(random) < 3) {
                pixel = zidizaz_yc_pixel{static_cast<std::int16_t>(anything(random)), static_cast<std::int16_t>(anything(random)),
                                static_cast<std::int16_t>(anything(random))};
            }
        }
    }
    return frame;
}

std::string packFrame(const std::vector<zidizaz_yc_pixel>& frame) {
    // The string gets its full size first because the packing writes straight into its buffer.
    std::string bytes(frame.size() * kRawYcPixelBytes, '\0');
    packYcPixels(frame.data(), frame.size(), reinterpret_cast<std::uint8_t*>(bytes.data()));
    return bytes;
}

zidizaz_settings settingsOf(std::int32_t strength, std::int32_t threshold, std::int32_t mode, std::int32_t showHighBand) {
    zidizaz_settings settings;
    // The defaults come first, as they would otherwise overwrite the four values; the other
    // settings keep them.
    zidizaz_default_settings(&settings);
    settings.strength = strength;
    settings.threshold = threshold;
    settings.mode = mode;
    settings.show_high_band = showHighBand;
    return settings;
}

std::vector<std::string> y4mFramePayloads(const std::string& stream) {
    std::vector<std::string> payloads;
    const std::size_t headerEnd = stream.find('\n');
    if (headerEnd == std::string::npos) return payloads;
    const std::size_t frameBytes = parseStreamHeader(stream.substr(0, headerEnd), 0).format.frameBytes();
    std::size_t position = headerEnd + 1;
    while (position < stream.size()) {
        const std::size_t lineEnd = stream.find('\n', position);
        if (lineEnd == std::string::npos) break;
        payloads.push_back(stream.substr(lineEnd + 1, frameBytes));
        // Payloads are skipped by length, since random bytes may contain a newline. A last frame
        // cut short is returned as far as it goes.
        position = lineEnd + 1 + frameBytes;
    }
    return payloads;
}

}  // namespace zidizaz::cli::testing
