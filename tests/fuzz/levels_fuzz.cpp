// SPDX-License-Identifier: BSD-2-Clause
// Every instruction-set level the machine has against the reference, on raw
// frames and 32-bit settings from the input: the destination (its padding
// included), reconFrame and residualFrame must be the same bits. The input:
//
//   4 x 4 bytes  strength, threshold, mode, showHighBand (little-endian); the
//                low bits of the next byte fold each into the sliders' range
//                (values from -5) instead of taking it whole
//   3 bytes      width 1..320 (two bytes), height 1..40
//   1 byte       stride padding 0..3 (low bits); the pixels' kind (bit 7)
//   the rest     raw pixels, 6 bytes each (luma, Cb, Cr, little-endian), or
//                a palette of eight luma values followed by three bits a
//                pixel choosing among them (flat areas and few values, where
//                the smoother's runs are long and its run test is decided
//                at its boundaries); repeated when the input is shorter
//                than the frame

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/cpu_features.h"
#include "common/instruction_set.h"
#include "common/settings.h"
#include "engine/frame_driver.h"
#include "engine/work_frames.h"

namespace {

using namespace zidizaz;

class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint16_t half() {
        const std::uint16_t low = byte();
        return static_cast<std::uint16_t>(low | byte() << 8);
    }
    std::uint32_t word() {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(byte()) << (8 * i);
        return value;
    }
    // The bytes not read yet, cycled; zeros when there are none.
    std::uint8_t cycled(std::size_t i) const { return at_ < size_ ? data_[at_ + i % (size_ - at_)] : 0; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

std::vector<InstructionSet> fastLevels;

struct Outcome {
    std::vector<YcPixel> destination;
    std::vector<YcPixel> recon;
    std::vector<YcPixel> residual;
};

Outcome filterAt(const std::vector<YcPixel>& source, const FrameShape& shape, const Settings& settings,
                 InstructionSet level) {
    std::vector<YcPixel> destination(source.size(), YcPixel{12345, 30001, -30001});
    SizedWorkFrames work(shape.width, shape.height);
    const WorkFrameContext context = work.context();
    filterFrame(source.data(), destination.data(), shape, settings, context, level);
    const std::size_t pixels = static_cast<std::size_t>(context.reconFrame.stride) * context.reconFrame.height;
    return Outcome{std::move(destination),
                   std::vector<YcPixel>(context.reconFrame.pixels, context.reconFrame.pixels + pixels),
                   std::vector<YcPixel>(context.residualFrame.pixels, context.residualFrame.pixels + pixels)};
}

void requireSame(const std::vector<YcPixel>& reference, const std::vector<YcPixel>& fast, const char* buffer,
                 InstructionSet level, const FrameShape& shape, const Settings& s) {
    for (std::size_t i = 0; i < reference.size(); ++i) {
        if (reference[i] == fast[i]) continue;
        std::fprintf(stderr,
                     "%s differs from the reference in %s at element %zu: (%d, %d, %d) against (%d, %d, %d); frame "
                     "%dx%d stride %d, strength %d threshold %d mode %d showHighBand %d\n",
                     instructionSetName(level), buffer, i, fast[i].y, fast[i].cb, fast[i].cr, reference[i].y,
                     reference[i].cb, reference[i].cr, shape.width, shape.height, shape.stride, s.strength, s.threshold,
                     s.mode, s.showHighBand);
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    for (InstructionSet level : kConcreteInstructionSets) {
        if (level == InstructionSet::Reference) continue;
        if (isSupported(level))
            fastLevels.push_back(level);
        else
            std::fprintf(stderr, "%s: not on this machine, skipped\n", instructionSetName(level));
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input input(data, size);
    std::uint32_t raw[4];
    for (std::uint32_t& value : raw) value = input.word();
    const std::uint8_t folds = input.byte();
    // Folded: the sliders' ranges and a little beyond them on either side.
    const std::int32_t foldedRange[4] = {261, 261, 4, 3};
    std::int32_t values[4];
    for (int i = 0; i < 4; ++i)
        values[i] = (folds >> i) & 1 ? static_cast<std::int32_t>(raw[i] % static_cast<std::uint32_t>(foldedRange[i])) -
                                           (i < 2 ? 5 : 0)
                                     : static_cast<std::int32_t>(raw[i]);
    Settings settings;
    settings.strength = values[0];
    settings.threshold = values[1];
    settings.mode = values[2];
    settings.showHighBand = values[3];

    const std::int32_t width = 1 + input.half() % 320;
    const std::int32_t height = 1 + input.byte() % 40;
    const std::uint8_t layout = input.byte();
    const FrameShape shape{width, height, width + (layout & 3)};
    std::vector<YcPixel> source(static_cast<std::size_t>(shape.stride) * height);
    if (layout & 0x80) {
        std::int16_t palette[8];
        for (std::int16_t& luma : palette) luma = static_cast<std::int16_t>(input.half());
        for (std::size_t i = 0; i < source.size(); ++i) {
            const std::size_t bit = 3 * i;
            const unsigned pair = input.cycled(bit / 8) | input.cycled(bit / 8 + 1) << 8;
            const std::int16_t chroma = static_cast<std::int16_t>(input.cycled(i) * 16 - 2048);
            source[i] = YcPixel{palette[(pair >> (bit % 8)) & 7], chroma, static_cast<std::int16_t>(-chroma)};
        }
    } else {
        for (std::size_t i = 0; i < source.size(); ++i) {
            auto component = [&](std::size_t k) {
                return static_cast<std::int16_t>(input.cycled(6 * i + 2 * k) | input.cycled(6 * i + 2 * k + 1) << 8);
            };
            source[i] = YcPixel{component(0), component(1), component(2)};
        }
    }

    const Outcome reference = filterAt(source, shape, settings, InstructionSet::Reference);
    for (InstructionSet level : fastLevels) {
        const Outcome fast = filterAt(source, shape, settings, level);
        requireSame(reference.destination, fast.destination, "the destination", level, shape, settings);
        requireSame(reference.recon, fast.recon, "reconFrame", level, shape, settings);
        requireSame(reference.residual, fast.residual, "residualFrame", level, shape, settings);
    }
    return 0;
}
