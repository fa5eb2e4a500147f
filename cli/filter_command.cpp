#include "cli/filter_command.h"

#include "cli/byte_stream.h"
#include "cli/cli_error.h"
#include "cli/diagnostics.h"
#include "cli/frame_pipeline.h"
#include "cli/frame_writer.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "cli/progress.h"
#include "cli/stream_source.h"

namespace zidizaz::cli {

int runFilterCommand(const CommandLine& commandLine) {
    InputFile inputFile(commandLine.input);
    const std::optional<std::uint64_t> inputBytes = inputFile.remainingBytes();
    OutputFile outputFile(commandLine.output, inputFile.fd());

    InputStream input(inputFile.fd(), inputFile.name());
    OutputStream output(outputFile.fd(), outputFile.name());
    StreamSource source = openStreamSource(input, commandLine.rawYc);
    FramePipeline pipeline(*source.codec, commandLine.settings);
    FrameWriter writer(output);
    if (source.streamHeader) writer.writeStreamHeader(*source.streamHeader);

    ProgressReporter::Options progressOptions;
    progressOptions.statusLine = !commandLine.quiet && stderrIsTerminal();
    progressOptions.summary = !commandLine.quiet;
    if (inputBytes) progressOptions.totalFrames = source.estimateFrames(*inputBytes);
    ProgressReporter progress(progressOptions, writeToStderr, monotonicSeconds);

    std::int64_t filteredFrames = 0;
    try {
        RawFrame inputFrame;
        RawFrame filteredFrame;
        while (source.reader->readFrame(inputFrame)) {
            const std::int64_t frameIndex = source.reader->framesRead() - 1;
            // Frames outside --frames keep their exact bytes: no conversion round trip.
            if (commandLine.frames.contains(frameIndex)) {
                pipeline.filter(inputFrame, filteredFrame);
                writer.writeFrame(filteredFrame);
                ++filteredFrames;
            } else {
                writer.writeFrame(inputFrame);
            }
            progress.frameDone(frameIndex + 1);
        }
        output.flush();
        outputFile.commit();
    } catch (...) {
        progress.clear();
        throw;
    }

    const std::int64_t frames = source.reader->framesRead();
    progress.finish(frames, filteredFrames);
    if (!commandLine.frames.selectsAll() && filteredFrames == 0 && frames > 0) {
        warn("--frames selected none of the " + std::to_string(frames) + " frames of the stream");
    }
    return 0;
}

}  // namespace zidizaz::cli
