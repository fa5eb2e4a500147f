// SPDX-License-Identifier: BSD-2-Clause
#include "preview/png_encoder.h"

#include <png.h>

#include <stdexcept>
#include <string>

namespace zidizaz::preview {
namespace {

// Encodes an RGB picture as a PNG file held in memory. One PngWriteState serves libpng as both
// output and error context: appendPngBytes adds each piece of output to the vector it points to,
// and reportPngError keeps the message and jumps back into encodePng. There the libpng structs are
// freed before the message is thrown as an exception.
struct PngWriteState {
    std::vector<std::uint8_t>* bytes;
    std::string error;
};

extern "C" void appendPngBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    state->bytes->insert(state->bytes->end(), data, data + size);
}

// The bytes are already in the vector. An empty function is still passed, because for a null one
// libpng may fall back on flushing the I/O pointer as a stdio FILE, which it is not here.
extern "C" void flushPngBytes(png_structp) {}

extern "C" void reportPngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    state->error = message;
    // libpng does not allow an error handler to return, so this has to leave by the jump.
    png_longjmp(png, 1);
}

extern "C" void ignorePngWarning(png_structp, png_const_charp) {}

}  // namespace

std::vector<std::uint8_t> encodePng(const RgbImage& image) {
    std::vector<std::uint8_t> bytes;
    PngWriteState state{&bytes, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, reportPngError, ignorePngWarning);
    if (png == nullptr) throw std::runtime_error("cannot start the PNG encoder");
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        throw std::runtime_error("cannot start the PNG encoder");
    }
    // Pointers into the image's own bytes, so no pixels are copied; the const_cast only satisfies
    // libpng's signature, as writing reads the rows. The vector is built before setjmp so that no
    // jump can skip its destructor.
    std::vector<png_bytep> rows(static_cast<std::size_t>(image.height()));
    for (std::int32_t y = 0; y < image.height(); ++y) {
        rows[static_cast<std::size_t>(y)] =
            const_cast<png_bytep>(image.bytes().data() + static_cast<std::size_t>(y) * image.width() * 3);
    }
    // libpng reports errors by longjmp; nothing with a destructor is created
    // between here and the end of the encoding.
    if (setjmp(png_jmpbuf(png))) {
        // The second return of setjmp lands here. The structs are freed first, since the throw
        // leaves the function.
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("PNG encoding failed: " + state.error);
    }
    // Has to precede png_write_info, which already sends out the signature and header.
    png_set_write_fn(png, &state, appendPngBytes, flushPngBytes);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.width()), static_cast<png_uint_32>(image.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

}  // namespace zidizaz::preview
