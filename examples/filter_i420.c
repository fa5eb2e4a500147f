/* SPDX-License-Identifier: BSD-2-Clause */
/* filter_i420: deblocks raw 8-bit 4:2:0 video (I420: per frame the Y plane,
 * then Cb, then Cr, rows back to back), frames from standard input to
 * standard output, as ffmpeg reads and writes them:
 *
 *   ffmpeg -i in.mpg -f rawvideo -pix_fmt yuv420p - |
 *     filter_i420 720 576 --threshold 60 |
 *     ffmpeg -f rawvideo -pix_fmt yuv420p -s 720x576 -r 25 -i - out.mp4
 *
 * usage: filter_i420 WIDTH HEIGHT [--strength N] [--threshold N] [--mode N]
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zidizaz/zidizaz.h>

/* One I420 frame in `bytes`: the planes packed one after the other. */
static zidizaz_planar_frame i420_frame(int32_t width, int32_t height, unsigned char* bytes) {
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
    frame.data[2] = bytes + (size_t)width * height + (size_t)chroma_width * chroma_height;
    frame.stride[0] = width;
    frame.stride[1] = frame.stride[2] = chroma_width;
    return frame;
}

static int usage(void) {
    fputs("usage: filter_i420 WIDTH HEIGHT [--strength N] [--threshold N] [--mode N] < in.yuv > out.yuv\n", stderr);
    return 2;
}

int main(int argc, char** argv) {
    if (argc < 3) return usage();
    const int32_t width = atoi(argv[1]), height = atoi(argv[2]);
    zidizaz_settings settings;
    zidizaz_default_settings(&settings);
    for (int i = 3; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "--strength") == 0) settings.strength = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--threshold") == 0) settings.threshold = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--mode") == 0) settings.mode = atoi(argv[i + 1]);
        else return usage();
    }
    if (argc % 2 == 0) return usage();

    /* The context holds the work memory and the threads for frames of this size. */
    zidizaz_context_options options;
    zidizaz_default_context_options(&options);
    options.max_width = width;
    options.max_height = height;
    zidizaz_context* context;
    if (zidizaz_context_create(&options, &context) != ZIDIZAZ_OK) {
        fprintf(stderr, "filter_i420: %s\n", zidizaz_last_error());
        return 1;
    }

    const size_t frame_bytes = (size_t)width * height + 2 * (size_t)((width + 1) / 2) * ((height + 1) / 2);
    unsigned char* in = malloc(frame_bytes);
    unsigned char* out = malloc(frame_bytes);
    const zidizaz_planar_frame source = i420_frame(width, height, in);
    const zidizaz_planar_frame destination = i420_frame(width, height, out);
    int status = 0;
    size_t got;
    while (status == 0 && (got = fread(in, 1, frame_bytes, stdin)) > 0) {
        if (got < frame_bytes) {
            fprintf(stderr, "filter_i420: the last frame is cut short (%zu of %zu bytes)\n", got, frame_bytes);
            status = 1;
        } else if (zidizaz_filter_planar(context, &source, &destination, &settings) != ZIDIZAZ_OK) {
            fprintf(stderr, "filter_i420: %s\n", zidizaz_last_error());
            status = 1;
        } else if (fwrite(out, 1, frame_bytes, stdout) != frame_bytes) {
            perror("filter_i420: writing");
            status = 1;
        }
    }
    free(in);
    free(out);
    zidizaz_context_destroy(context);
    return status;
}
