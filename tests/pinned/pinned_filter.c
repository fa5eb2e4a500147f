/* SPDX-License-Identifier: BSD-2-Clause */
/* Raw I420 frames from standard input, filtered through the C interface, to
 * standard output: pinned_filter WIDTH HEIGHT STRENGTH THRESHOLD MODE
 * HIGH_BAND ISA THREADS (ISA by name). */
#include <stdio.h>
#include <stdlib.h>

#include <zidizaz/zidizaz.h>

/* The program keeps one context and two buffers for the whole run. i420 describes a buffer as a
   planar frame whose plane pointers lead into it, so the loop in main only replaces the bytes and
   the two descriptions stay valid until the buffers are freed. The default function has to run
   before the fields are set, because it fills the struct, struct_size included. */
static zidizaz_planar_frame i420(int32_t width, int32_t height, unsigned char* bytes) {
    const int32_t chroma_width = (width + 1) / 2, chroma_height = (height + 1) / 2;
    zidizaz_planar_frame frame;
    zidizaz_default_planar_frame(&frame);
    frame.width = width;
    frame.height = height;
    frame.chroma = ZIDIZAZ_CHROMA_420;
    frame.bit_depth = 8;
    frame.range = ZIDIZAZ_RANGE_LIMITED;
    frame.data[0] = bytes;
    frame.data[1] = bytes + (size_t)width * height;
    /* The planes lie back to back without padding: at 5x3 luma takes bytes 0 to 14, and the 3x2
       chroma planes start at 15 and 21. */
    frame.data[2] = bytes + (size_t)width * height + (size_t)chroma_width * chroma_height;
    frame.stride[0] = width;
    frame.stride[1] = frame.stride[2] = chroma_width;
    return frame;
}

int main(int argc, char** argv) {
    if (argc != 9) return 2;
    const int32_t width = atoi(argv[1]), height = atoi(argv[2]);
    zidizaz_settings settings;
    zidizaz_default_settings(&settings);
    settings.strength = atoi(argv[3]);
    settings.threshold = atoi(argv[4]);
    settings.mode = atoi(argv[5]);
    settings.show_high_band = atoi(argv[6]);
    zidizaz_context_options options;
    zidizaz_default_context_options(&options);
    options.max_width = width;
    options.max_height = height;
    options.threads = atoi(argv[8]);
    zidizaz_context* context = NULL;
    /* The name is looked up first because creating the context reads options.isa; a refused name
       skips the creation. */
    if (zidizaz_isa_from_name(argv[7], &options.isa) != ZIDIZAZ_OK ||
        zidizaz_context_create(&options, &context) != ZIDIZAZ_OK) {
        fprintf(stderr, "pinned_filter: %s\n", zidizaz_last_error());
        return 1;
    }
    const size_t bytes = (size_t)width * height + 2 * (size_t)((width + 1) / 2) * ((height + 1) / 2);
    unsigned char* in = malloc(bytes);
    unsigned char* out = malloc(bytes);
    const zidizaz_planar_frame source = i420(width, height, in), destination = i420(width, height, out);
    int status = 0;
    /* A last frame cut short ends the loop with status still 0, and nothing is written for it. */
    while (status == 0 && fread(in, 1, bytes, stdin) == bytes) {
        if (zidizaz_filter_planar(context, &source, &destination, &settings) != ZIDIZAZ_OK ||
            fwrite(out, 1, bytes, stdout) != bytes) {
            fprintf(stderr, "pinned_filter: %s\n", zidizaz_last_error());
            status = 1;
        }
    }
    free(in);
    free(out);
    zidizaz_context_destroy(context);
    return status;
}
