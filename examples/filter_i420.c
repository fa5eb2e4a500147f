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

    /* One I420 frame: the planes packed one after the other, as the library
     * lays them out for any format. */
    zidizaz_planar_frame source, destination;
    zidizaz_default_planar_frame(&source);
    source.width = width;
    source.height = height;
    source.chroma = ZIDIZAZ_CHROMA_420;
    source.bit_depth = 8;
    const size_t frame_bytes = zidizaz_packed_frame_size(&source);
    unsigned char* in = frame_bytes > 0 ? malloc(frame_bytes) : NULL;
    unsigned char* out = frame_bytes > 0 ? malloc(frame_bytes) : NULL;
    destination = source;
    if (in == NULL || out == NULL || zidizaz_point_packed_frame(&source, in, frame_bytes) != ZIDIZAZ_OK ||
        zidizaz_point_packed_frame(&destination, out, frame_bytes) != ZIDIZAZ_OK) {
        fprintf(stderr, "filter_i420: %s\n", frame_bytes > 0 ? "out of memory" : zidizaz_last_error());
        free(in);
        free(out);
        zidizaz_context_destroy(context);
        return 1;
    }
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
