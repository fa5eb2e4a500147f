// SPDX-License-Identifier: BSD-2-Clause
#include "cli/filter_command.h"

#include <optional>
#include <vector>

#include "cli/io/byte_stream.h"
#include "cli/io/input_file.h"
#include "cli/io/output_file.h"
#include "cli/media/media_run.h"
#include "cli/run/frame_run.h"
#include "cli/run/media_functions.h"
#include "cli/run/stream_frames.h"
#include "cli/source_choice.h"

namespace zidizaz::cli {
namespace {

// Runs the filter command over one input by one of two paths. The opening bytes decide the kind of
// source, and that with the wanted container decides the sink; if the sink is a video file or the
// source has no stream reader, the job goes to FFmpeg's side as a MediaRunOptions. Otherwise
// source, filter and sink are joined here and driven by runFrames. Both paths get the frame
// selection as a callback plus a flag for "all frames".
MediaRunOptions mediaRunOptions(const CommandLine& commandLine) {
    MediaRunOptions options;
    options.input = commandLine.input;
    options.output = commandLine.output;
    options.container = commandLine.container;
    options.encoder = commandLine.encoder;
    options.streams = commandLine.streams;
    options.videoStream = commandLine.videoStream;
    options.settings = commandLine.settings;
    options.range = commandLine.range;
    options.allSelected = commandLine.frames.selectsAll();
    const FrameList frames = commandLine.frames;
    // Captures its own copy of the list, so the callback stays valid wherever the options are
    // carried.
    options.selected = [frames](std::int64_t index) { return frames.contains(index); };
    options.threads = commandLine.threads;
    options.isa = commandLine.isa;
    options.quiet = commandLine.quiet;
    return options;
}

// A YUV4MPEG2 or raw YcPixel stream written back as it came, the frames
// --frames selects filtered: the command's own reader and writer, byte for byte.
int runStreamFilter(const CommandLine& commandLine, const SourceFormat& format, InputFile& inputFile,
                    InputStream& input, std::optional<std::uint64_t> inputBytes) {
    OutputFile outputFile(commandLine.output, inputFile.fd());
    OutputStream output(outputFile.fd(), outputFile.name());
    StreamFrameSource source(input, format.openStream(input, commandLine.rawYc), inputBytes, commandLine.range);
    // The source has to be opened first: the sink takes the stream header it read.
    StreamFrameSink sink(outputFile, output, source.stream().streamHeader);

    StreamFrameFilter filter(*source.stream().codec, commandLine.settings, commandLine.threadCount(), commandLine.isa);
    RunShape shape;
    shape.threads = commandLine.threadCount();
    shape.isa = commandLine.isa;
    shape.allSelected = commandLine.frames.selectsAll();
    // A reference is enough here, since commandLine outlives the runFrames call below.
    shape.selected = [&frames = commandLine.frames](std::int64_t index) { return frames.contains(index); };
    shape.circulatingUnits = filter.circulatingUnits();
    return runFrames(source, filter, sink, shape, commandLine.quiet);
}

}  // namespace

int runFilterCommand(const CommandLine& commandLine) {
    InputFile inputFile(commandLine.input);
    // Asked before the peek below takes bytes from the file.
    const std::optional<std::uint64_t> inputBytes = inputFile.remainingBytes();
    InputStream input(inputFile.fd(), inputFile.name());
    // Raw YcPixel input is declared by the option, so nothing is peeked and `start` stays empty.
    const std::vector<std::uint8_t> start =
        commandLine.rawYc ? std::vector<std::uint8_t>() : input.peek(kY4mSignatureBytes);
    const SourceFormat& source = chooseSource({start, commandLine.rawYc.has_value()});
    const SinkFormat& sink = chooseSink({source.kind, start.empty(), commandLine.container});
    if (sink.kind == OutputKind::kVideoFile || source.openStream == nullptr) {
        // Decoded pictures are encoded: FFmpeg's libraries read the input too.
        return mediaFunctions().runFilter(mediaRunOptions(commandLine), inputFile, input.takeBuffered());
    }
    refuseVideoStreamFor(source.kind, commandLine.videoStream);
    return runStreamFilter(commandLine, source, inputFile, input, inputBytes);
}

}  // namespace zidizaz::cli
