/*
 * Turns working-format frames into one RGB picture and that picture into PNG bytes in memory.
 * sideBySide fills the whole image with the gap colour and then overwrites each panel's columns
 * with converted pixels. encodePng hands the rows to libpng, whose callbacks append to a vector
 * and carry an error message back through one shared state struct.
 */
#include "cli/png_snapshot.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "cli/cli_error.h"

namespace zidizaz::cli {
namespace {

constexpr std::uint8_t kGapGrey = 48;

std::uint8_t toByte(double value) {
    // Clamps before narrowing, so that an out-of-range colour saturates instead of wrapping: 1.2
    // gives 306, stored as 255.
    return static_cast<std::uint8_t>(std::clamp(std::lround(value * 255.0), 0L, 255L));
}

struct PngWriteState {
    std::vector<std::uint8_t>* bytes;
    std::string error;
};

extern "C" void appendPngBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    state->bytes->insert(state->bytes->end(), data, data + size);
}

extern "C" void flushPngBytes(png_structp) {}

extern "C" void reportPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    // The message is stored first because the jump does not return; encodePng picks it up after
    // its setjmp.
    state->error = message;
    png_longjmp(png, 1);
}

extern "C" void ignorePngWarning(png_structp, png_const_charp) {}

}  // namespace

Rgb workingToRgb(const YcPixel& pixel) {
    // Example: y 2048, cb 0, cr 2048 becomes 0.5, 0, 0.5, so red is 1.201 and clips to 255, green
    // 0.143 gives 36 and blue 128.
    const double luma = pixel.y / 4096.0;
    const double cb = pixel.cb / 4096.0;
    const double cr = pixel.cr / 4096.0;
    return Rgb{toByte(luma + 1.402 * cr), toByte(luma - 0.344136 * cb - 0.714136 * cr), toByte(luma + 1.772 * cb)};
}

RgbImage sideBySide(const std::vector<const YcPixel*>& panels, std::int32_t width, std::int32_t height) {
    RgbImage image;
    const auto count = static_cast<std::int32_t>(panels.size());
    // Gaps lie only between panels: two panels 100 wide give 208 columns, the second starting at
    // 108.
    image.width = count * width + (count - 1) * kPanelGap;
    image.height = height;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height * 3, kGapGrey);
    for (std::int32_t panel = 0; panel < count; ++panel) {
        const std::int32_t left = panel * (width + kPanelGap);
        for (std::int32_t y = 0; y < height; ++y) {
            std::uint8_t* row = image.pixels.data() + (static_cast<std::size_t>(y) * image.width + left) * 3;
            const YcPixel* source = panels[panel] + static_cast<std::size_t>(y) * width;
            for (std::int32_t x = 0; x < width; ++x) {
                const Rgb rgb = workingToRgb(source[x]);
                row[3 * x] = rgb.red;
                row[3 * x + 1] = rgb.green;
                row[3 * x + 2] = rgb.blue;
            }
        }
    }
    return image;
}

std::vector<std::uint8_t> encodePng(const RgbImage& image) {
    std::vector<std::uint8_t> bytes;
    PngWriteState state{&bytes, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, reportPngError, ignorePngWarning);
    if (png == nullptr) throw CliError("cannot start the PNG encoder");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw CliError("cannot start the PNG encoder");
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height));
    for (std::int32_t y = 0; y < image.height; ++y) {
        // The rows point into the image without copying; the cast only satisfies libpng's
        // signature, and the pixels are not modified.
        rows[y] = const_cast<png_bytep>(image.pixels.data() + static_cast<std::size_t>(y) * image.width * 3);
    }
    // libpng reports errors by longjmp; nothing with a destructor is created
    // between here and the end of the encoding.
    if (setjmp(png_jmpbuf(png))) {
        // Reached by the jump out of a failing libpng call; both structs are freed before the
        // throw, as nothing else owns them.
        png_destroy_write_struct(&png, &info);
        throw CliError("PNG encoding failed: " + state.error);
    }
    png_set_write_fn(png, &state, appendPngBytes, flushPngBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace zidizaz::cli
