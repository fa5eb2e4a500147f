// SPDX-License-Identifier: BSD-2-Clause
#include "gst_test_support.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace zidizaz::gst::testing {

// Makes synthetic test frames and carries them between three forms: a tight payload with planes
// end to end and no padding, a YUV4MPEG2 stream, and GStreamer's own layout with its strides. The
// tight form is the common one, so results of a pipeline and of the library can be compared byte
// for byte. The plane sizes worked out from a format's chroma and bit depth drive frame making and
// the direct library call, while the GStreamer conversions take their geometry from GstVideoInfo;
// both must agree on plane order and rounding.
const Format kI420{"I420", "i420", "420jpeg", ZIDIZAZ_CHROMA_420, 8};
const Format kY42B{"Y42B", "y42b", "422", ZIDIZAZ_CHROMA_422, 8};
const Format kY41B{"Y41B", "y41b", "411", ZIDIZAZ_CHROMA_411, 8};
const Format kY444{"Y444", "y444", "444", ZIDIZAZ_CHROMA_444, 8};
const Format kGray8{"GRAY8", "gray8", "mono", ZIDIZAZ_CHROMA_MONO, 8};
const Format kI420_10{"I420_10LE", "i420-10le", "420p10", ZIDIZAZ_CHROMA_420, 10};
const Format kI422_10{"I422_10LE", "i422-10le", "422p10", ZIDIZAZ_CHROMA_422, 10};
const Format kY444_12{"Y444_12LE", "y444-12le", "444p12", ZIDIZAZ_CHROMA_444, 12};
const Format kGray16{"GRAY16_LE", "gray16-le", "", ZIDIZAZ_CHROMA_MONO, 16};

namespace {

// Depths from 9 to 16 bits take two whole bytes per sample, so a 10-bit code is not packed.
int bytesPerSample(const Format& format) { return format.bitDepth > 8 ? 2 : 1; }

struct PlaneSize {
    std::int32_t width;
    std::int32_t height;
};

// Gives the planes in payload order, one for mono and three otherwise. Chroma sizes round up, so a
// last partial group of pixels still has its sample: 4:2:0 at 33x17 gives chroma of 17x9, and
// 4:1:1 at 41x9 gives 11x9.
std::vector<PlaneSize> planeSizes(const Picture& picture) {
    std::vector<PlaneSize> planes{{picture.width, picture.height}};
    if (picture.format.chroma == ZIDIZAZ_CHROMA_MONO) return planes;
    const std::int32_t width = picture.format.chroma == ZIDIZAZ_CHROMA_444   ? picture.width
                               : picture.format.chroma == ZIDIZAZ_CHROMA_411 ? (picture.width + 3) / 4
                                                                             : (picture.width + 1) / 2;
    // Only 4:2:0 halves the rows; 4:2:2 and 4:1:1 keep the full height.
    const std::int32_t height = picture.format.chroma == ZIDIZAZ_CHROMA_420 ? (picture.height + 1) / 2 : picture.height;
    planes.push_back({width, height});
    planes.push_back({width, height});
    return planes;
}

// Mixes the bits so that neighbouring inputs give unrelated values. It depends on nothing but its
// argument, which makes frames repeatable from their seed; unsigned arithmetic wraps, so overflow
// is harmless.
std::uint32_t hash(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7feb352dU;
    value ^= value >> 15;
    value *= 0x846ca68bU;
    value ^= value >> 16;
    return value;
}

// Writes the low byte first, as the _LE formats need on any host. The index counts samples, not
// bytes, and the string must already be long enough.
void putSample(std::string& bytes, std::size_t index, int sampleBytes, std::uint32_t code) {
    bytes[index * sampleBytes] = static_cast<char>(code & 0xFF);
    if (sampleBytes == 2) bytes[index * sampleBytes + 1] = static_cast<char>(code >> 8);
}

// The bytes of component `component` of a frame in GStreamer's layout.
struct ComponentLayout {
    std::size_t offset;
    std::size_t stride;
    std::size_t sampleStep;
};

// The plane's offset plus the component's offset within it gives the first sample. The stride
// leads to the next row and the pixel stride to the next sample.
ComponentLayout componentLayout(const GstVideoInfo& info, int component) {
    const guint plane = GST_VIDEO_INFO_COMP_PLANE(&info, component);
    return ComponentLayout{GST_VIDEO_INFO_PLANE_OFFSET(&info, plane) + GST_VIDEO_INFO_COMP_POFFSET(&info, component),
                           static_cast<std::size_t>(GST_VIDEO_INFO_PLANE_STRIDE(&info, plane)),
                           static_cast<std::size_t>(GST_VIDEO_INFO_COMP_PSTRIDE(&info, component))};
}

// Calls `copy(tightOffset, gstOffset, sampleBytes)` for every sample of the frame.
template <typename Copy>
void forEachSample(const GstVideoInfo& info, Copy copy) {
    // The depth of component 0 stands for all components.
    const int sampleBytes = GST_VIDEO_INFO_COMP_DEPTH(&info, 0) > 8 ? 2 : 1;
    std::size_t tightOffset = 0;
    for (guint component = 0; component < GST_VIDEO_INFO_N_COMPONENTS(&info); ++component) {
        const ComponentLayout layout = componentLayout(info, static_cast<int>(component));
        const int width = GST_VIDEO_INFO_COMP_WIDTH(&info, component);
        const int height = GST_VIDEO_INFO_COMP_HEIGHT(&info, component);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                // The tight offset advances by samples alone while the other follows the stride.
                // For I420 30 pixels wide, GStreamer's default luma stride is 32, so row 1 starts
                // at tight byte 30 but at byte 32 of the buffer.
                copy(tightOffset, layout.offset + y * layout.stride + x * layout.sampleStep, sampleBytes);
                tightOffset += sampleBytes;
            }
        }
    }
}

}  // namespace

// Sums samples over the planes, then scales to bytes. I420_10LE at 33x17 has 561 + 2 * 153 = 867
// samples, so 1734 bytes.
std::size_t Picture::tightSize() const {
    std::size_t size = 0;
    for (const PlaneSize& plane : planeSizes(*this)) size += static_cast<std::size_t>(plane.width) * plane.height;
    return size * bytesPerSample(format);
}

// Carries format and size only. The picture's range and a frame rate are not set here, so a caller
// that needs them in caps adds them.
GstVideoInfo Picture::videoInfo() const {
    GstVideoInfo info;
    gst_video_info_set_format(&info, gst_video_format_from_string(format.gstName), width, height);
    return info;
}

// The same picture and seed give the same bytes. Each sample is a slow diagonal ramp plus a step
// at two thirds of the width, an offset shared by its 8x8 block, and fine noise.
std::string blockyFrame(const Picture& picture, std::uint32_t seed) {
    const int sampleBytes = bytesPerSample(picture.format);
    // Values are composed on the 8-bit scale and then widened: at 10 bits the scale is 4, so 120
    // becomes 480 to 483 once the noise fills the low bits.
    const std::uint32_t scale = 1U << (picture.format.bitDepth - 8);
    const std::uint32_t maxCode = (1U << picture.format.bitDepth) - 1;
    std::string bytes(picture.tightSize(), '\0');
    std::size_t index = 0;
    int planeIndex = 0;
    for (const PlaneSize& plane : planeSizes(picture)) {
        const int mid = planeIndex == 0 ? 120 : 128 + 6 * planeIndex;
        for (int y = 0; y < plane.height; ++y) {
            for (int x = 0; x < plane.width; ++x) {
                // The index runs on across planes, so the noise differs between them, whereas the
                // block offset below depends only on seed and position.
                const std::uint32_t noise = hash(seed * 7919U + static_cast<std::uint32_t>(index));
                const int block = static_cast<int>(hash(seed + static_cast<std::uint32_t>((y / 8) * 1024 + x / 8)) % 9) - 4;
                const int edge = x > plane.width * 2 / 3 ? 40 : 0;
                // The sum stays between 115 and 208 over all planes, so it is positive before the
                // unsigned multiplication.
                const int value = mid + (x + 2 * y) / 3 % 24 + edge + block + static_cast<int>(noise % 3) - 1;
                // Now and then a code far from its neighbours, as noise leaves in a real frame.
                const std::uint32_t code = noise % 97 == 0 ? noise % (maxCode + 1)
                                                            : std::min<std::uint32_t>(value * scale + noise % scale, maxCode);
                putSample(bytes, index++, sampleBytes, code);
            }
        }
        ++planeIndex;
    }
    return bytes;
}

std::string y4mStream(const Picture& picture, const std::vector<std::string>& frames) {
    std::string stream = "YUV4MPEG2 W" + std::to_string(picture.width) + " H" + std::to_string(picture.height) +
                         " F25:1 Ip A1:1 C" + picture.format.y4mTag + " XCOLORRANGE=" +
                         (picture.range == ZIDIZAZ_RANGE_FULL ? "FULL" : "LIMITED") + "\n";
    for (const std::string& frame : frames) stream += "FRAME\n" + frame;
    return stream;
}

// Steps over each payload by its size instead of searching for the next header, since frame bytes
// may themselves contain a newline or the word FRAME. An empty stream gives no frames.
std::vector<std::string> y4mFrames(const std::string& stream, std::size_t frameSize) {
    std::vector<std::string> frames;
    std::size_t position = stream.find('\n') + 1;  // past the stream header
    while (position < stream.size()) {
        // A failed find returns npos, which wraps to 0 when 1 is added, so position 0 means the
        // stream header had no newline.
        if (position == 0 || stream.compare(position, 5, "FRAME") != 0) {
            throw std::runtime_error("no FRAME header at byte " + std::to_string(position));
        }
        // Anything between FRAME and its newline is skipped, so frame parameters are accepted.
        const std::size_t payload = stream.find('\n', position) + 1;
        if (payload == 0 || payload + frameSize > stream.size()) throw std::runtime_error("a frame cut short");
        frames.push_back(stream.substr(payload, frameSize));
        position = payload + frameSize;
    }
    return frames;
}

// Padding between rows and planes stays zero. A payload missing whole samples makes `at` throw,
// and surplus bytes are ignored.
std::string toGstLayout(const GstVideoInfo& info, const std::string& tight) {
    std::string bytes(GST_VIDEO_INFO_SIZE(&info), '\0');
    forEachSample(info, [&](std::size_t tightOffset, std::size_t gstOffset, int sampleBytes) {
        std::memcpy(&bytes[gstOffset], &tight.at(tightOffset), sampleBytes);
    });
    return bytes;
}

// Offsets are counted from `data`, which must therefore be the address that the info's plane
// offsets are relative to. Samples arrive in tight order, so each resize appends exactly one.
std::string fromGstLayout(const GstVideoInfo& info, const std::uint8_t* data) {
    std::string tight;
    forEachSample(info, [&](std::size_t tightOffset, std::size_t gstOffset, int sampleBytes) {
        tight.resize(tightOffset + sampleBytes);
        std::memcpy(&tight[tightOffset], data + gstOffset, sampleBytes);
    });
    return tight;
}

// Frames lie back to back at the info's full size, padding included. An empty file gives an empty
// list.
std::vector<std::string> framesFromGstLayout(const GstVideoInfo& info, const std::string& file) {
    const std::size_t size = GST_VIDEO_INFO_SIZE(&info);
    if (file.size() % size != 0) throw std::runtime_error("a raw file of part of a frame");
    std::vector<std::string> frames;
    for (std::size_t offset = 0; offset < file.size(); offset += size) {
        frames.push_back(fromGstLayout(info, reinterpret_cast<const std::uint8_t*>(file.data() + offset)));
    }
    return frames;
}

// Computes the expected bytes by calling the library directly, on one thread, with a context made
// for just this picture's size. Failures throw with the library's message.
std::string filteredByLibrary(const Picture& picture, const std::string& tight, const zidizaz_settings& settings,
                              zidizaz_isa isa) {
    const int sampleBytes = bytesPerSample(picture.format);
    std::string result(tight.size(), '\0');
    zidizaz_planar_frame source;
    zidizaz_default_planar_frame(&source);
    source.width = picture.width;
    source.height = picture.height;
    source.chroma = picture.format.chroma;
    source.bit_depth = picture.format.bitDepth;
    source.range = picture.range;
    // Copied before the loop so that both frames share geometry, depth and range and differ only
    // in their data pointers.
    zidizaz_planar_frame destination = source;
    std::size_t offset = 0;
    int plane = 0;
    for (const PlaneSize& size : planeSizes(picture)) {
        source.data[plane] = const_cast<char*>(tight.data()) + offset;
        destination.data[plane] = result.data() + offset;
        // Strides are in bytes and equal the row length, because a tight payload has no padding.
        source.stride[plane] = destination.stride[plane] = static_cast<ptrdiff_t>(size.width) * sampleBytes;
        offset += static_cast<std::size_t>(size.width) * size.height * sampleBytes;
        ++plane;
    }
    zidizaz_context_options options;
    zidizaz_default_context_options(&options);
    options.max_width = picture.width;
    options.max_height = picture.height;
    options.threads = 1;
    options.isa = isa;
    zidizaz_context* context = nullptr;
    if (zidizaz_context_create(&options, &context) != ZIDIZAZ_OK) throw std::runtime_error(zidizaz_last_error());
    const zidizaz_status status = zidizaz_filter_planar(context, &source, &destination, &settings);
    zidizaz_context_destroy(context);
    if (status != ZIDIZAZ_OK) throw std::runtime_error(zidizaz_last_error());
    return result;
}

// Starts from the library's defaults so that fields not named here hold valid values.
zidizaz_settings settingsWith(std::int32_t strength, std::int32_t threshold, std::int32_t mode, bool highBand) {
    zidizaz_settings settings;
    zidizaz_default_settings(&settings);
    settings.strength = strength;
    settings.threshold = threshold;
    settings.mode = mode;
    settings.show_high_band = highBand ? 1 : 0;
    return settings;
}

// Returns an empty string on success, otherwise a description of what went wrong.
std::string runPipeline(const std::string& description) {
    GError* parseError = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &parseError);
    if (parseError != nullptr) {
        std::string message = parseError->message;
        g_error_free(parseError);
        // gst_parse_launch can return a pipeline together with an error, so both need releasing.
        if (pipeline != nullptr) gst_object_unref(pipeline);
        return "could not build the pipeline: " + message;
    }
    const std::string outcome = playToEnd(pipeline);
    gst_object_unref(pipeline);
    return outcome;
}

// Borrows the pipeline: the caller keeps its reference and releases it afterwards.
std::string playToEnd(GstElement* pipeline) {
    std::string outcome;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
        outcome = "could not start the pipeline";
    }
    GstBus* bus = gst_element_get_bus(pipeline);
    // Waits for whichever comes first, end of stream or an error; other messages are dropped. The
    // minute's limit keeps a stalled pipeline from hanging the tests.
    GstMessage* message = gst_bus_timed_pop_filtered(bus, 60 * GST_SECOND,
                                                     static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message == nullptr) {
        outcome = "no end of stream within a minute";
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* error = nullptr;
        gchar* debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        outcome = std::string(error->message) + " (" + (debug != nullptr ? debug : "") + ")";
        g_error_free(error);
        g_free(debug);
    }
    if (message != nullptr) gst_message_unref(message);
    gst_object_unref(bus);
    // An element must be back in the NULL state before its last reference goes, so this runs on
    // every outcome.
    gst_element_set_state(pipeline, GST_STATE_NULL);
    return outcome;
}

}  // namespace zidizaz::gst::testing
