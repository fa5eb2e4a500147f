// SPDX-License-Identifier: BSD-2-Clause
#include "planar/planar_format.h"

namespace zidizaz {

// Points the views into the caller's buffer at running offsets without copying, so the buffer must
// outlive the frame; without chroma, views 1 and 2 keep their null data and zero strides.
PlanarFrame packedPlanarFrame(const PlanarFormat& format, std::uint8_t* bytes) {
    PlanarFrame frame;
    frame.format = format;
    const std::ptrdiff_t sample = format.bytesPerSample();
    frame.planes[0] = PlaneView{bytes, format.width * sample, sample};
    if (format.hasChroma()) {
        std::uint8_t* cb = bytes + format.lumaPlaneBytes();
        frame.planes[1] = PlaneView{cb, format.chromaWidth() * sample, sample};
        frame.planes[2] = PlaneView{cb + format.chromaPlaneBytes(), format.chromaWidth() * sample, sample};
    }
    return frame;
}

}  // namespace zidizaz
