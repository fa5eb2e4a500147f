// SPDX-License-Identifier: BSD-2-Clause
#include "cli/media/media_run.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "cli/media/field_order.h"
#include "cli/media/film_frames.h"
#include "cli/media/film_range.h"
#include "cli/media/media_frame_filter.h"
#include "cli/media/media_reader.h"
#include "cli/media/media_writer.h"
#include "cli/media/planar_layout.h"
#include "cli/base/cli_error.h"
#include "cli/io/output_file.h"
#include "cli/process/diagnostics.h"
#include "cli/run/frame_run.h"

namespace zidizaz::cli {
namespace {

void note(const std::string& text) { writeToStderr("zidizaz: " + text + "\n"); }

bool isRegularFile(int fd) {
    struct stat status {};
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

int runMediaFilter(const MediaRunOptions& options, InputFile& inputFile, std::vector<std::uint8_t> alreadyRead) {
    OutputFile outputFile(options.output, inputFile.fd());
    MediaReaderOptions readerOptions;
    readerOptions.videoStream = options.videoStream;
    readerOptions.otherStreams = !options.container.isY4m();
    // A range is read by readers opened afresh at keyframes, each replacing
    // the one before: the writer takes the streams' parameters from a reader
    // of its own, opened first, which reads nothing more once open (a pipe
    // has its one reader, which the range reads on with).
    std::unique_ptr<MediaReader> film;
    std::unique_ptr<FilmRangeReader> range;
    if (!options.range) {
        film = std::make_unique<MediaReader>(descriptorBytes(inputFile.fd(), std::move(alreadyRead)), inputFile.name(),
                                             readerOptions);
    } else {
        const off_t position = ::lseek(inputFile.fd(), 0, SEEK_CUR);
        if (isRegularFile(inputFile.fd()) && position >= 0) {
            film = std::make_unique<MediaReader>(descriptorBytes(inputFile.fd(), alreadyRead), inputFile.name(),
                                                 readerOptions);
            if (::lseek(inputFile.fd(), position, SEEK_SET) != position) {
                throw CliError("cannot go back to the start of " + inputFile.name());
            }
        }
        range = std::make_unique<FilmRangeReader>(inputFile, *options.range, std::move(alreadyRead), readerOptions);
    }
    const MediaReader& reader = film ? *film : range->reader();

    MediaFrameFilter frameFilter(reader.decodedFormat());
    MediaTarget target;
    target.fd = outputFile.fd();
    target.name = outputFile.name();
    target.url = options.output == "-" ? "pipe:" : options.output;
    target.seekable = isRegularFile(outputFile.fd());
    target.filmTimes = options.range.has_value();
    // --threads bounds the encoder's threads as the filter's, and -q quietens its library.
    EncoderSettings encoder = options.encoder;
    encoder.threads = options.threads;
    encoder.quiet = options.quiet;
    MediaWriter writer(reader.container(), reader.videoStreamIndex(), reader.decoder(), frameFilter.filteredFormat(),
                       options.container, encoder, options.streams, target);
    if (!options.quiet) {
        if (frameFilter.notice()) note(*frameFilter.notice());
        for (const std::string& notice : writer.notices()) note(notice);
    }
    // As for YUV4MPEG2 streams: what the filter does not do as the user may think.
    // (A film whose decoder does not state its field order is told of at its
    // first picture: see FilmFrameSource.)
    const std::string interlaced = interlacedVideoWarning(reader.decoder().field_order);
    if (!interlaced.empty()) warn(interlaced);
    if (libav::layoutTakenStraight(frameFilter.filteredFormat())->bitDepth > 12) {
        warn(libav::pixelFormatName(frameFilter.filteredFormat()) +
             ": 16-bit samples are reduced to the 12-bit scale of the working format; the output keeps 16-bit codes "
             "but not their lowest bits, even where nothing is filtered");
    }

    std::unique_ptr<FilmFrameSource> source =
        range ? std::make_unique<FilmFrameSource>(*range) : std::make_unique<FilmFrameSource>(*film);
    const AVCodecParameters& video = *reader.videoStream().codecpar;
    FilmFrameFilter filter(frameFilter, options.settings, options.threads, options.isa, video.width, video.height);
    FilmFrameSink sink(writer, outputFile);

    RunShape shape;
    shape.threads = options.threads;
    shape.isa = options.isa;
    shape.allSelected = options.allSelected;
    shape.selected = options.selected;
    return runFrames(*source, filter, sink, shape, options.quiet);
}

}  // namespace zidizaz::cli
