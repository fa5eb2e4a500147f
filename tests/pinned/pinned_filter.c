/* SPDX-License-Identifier: BSD-2-Clause */
/* Raw I420 frames from standard input, filtered through the C interface, to
 * standard output: pinned_filter WIDTH HEIGHT STRENGTH THRESHOLD MODE
 * HIGH_BAND ISA THREADS (ISA by name). */
#include <stdio.h>
#include <stdlib.h>

#include <zidizaz/zidizaz.h>

/* Nine entries in argv are the program name and its eight arguments. The exit status is 2 for a
   wrong argument count, 1 for a library, memory or write failure and 0 otherwise. */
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
    /* The first failure ends the test, so no context is created from an instruction set name that
       did not resolve. */
    if (zidizaz_isa_from_name(argv[7], &options.isa) != ZIDIZAZ_OK ||
        zidizaz_context_create(&options, &context) != ZIDIZAZ_OK) {
        fprintf(stderr, "pinned_filter: %s\n", zidizaz_last_error());
        return 1;
    }
    zidizaz_planar_frame source, destination;
    zidizaz_default_planar_frame(&source);
    source.width = width;
    source.height = height;
    /* The size follows from the width, the height and the defaults set above, so those must be in
       place first. */
    const size_t bytes = zidizaz_packed_frame_size(&source);
    unsigned char* in = malloc(bytes);
    unsigned char* out = malloc(bytes);
    /* The copy takes the geometry; the two calls below then give each frame its own buffer. */
    destination = source;
    /* A size of 0 has to stop here: fread would return 0, equal to bytes, and the loop below would
       never end. */
    if (bytes == 0 || in == NULL || out == NULL || zidizaz_point_packed_frame(&source, in, bytes) != ZIDIZAZ_OK ||
        zidizaz_point_packed_frame(&destination, out, bytes) != ZIDIZAZ_OK) {
        fprintf(stderr, "pinned_filter: %s\n", zidizaz_last_error());
        return 1;
    }
    int status = 0;
    /* An incomplete last frame ends the loop like the end of input: nothing is written for it and
       the status stays 0. */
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
