#include "cli/snapshot_command.h"

#include "cli/byte_stream.h"
#include "cli/cli_error.h"
#include "cli/frame_pipeline.h"
#include "cli/input_file.h"
#include "cli/output_file.h"
#include "cli/png_snapshot.h"
#include "cli/stream_source.h"
#include "cli/thread_tally.h"

namespace zidizaz::cli {
namespace {

// The engine's output as the output stream would carry it: converted to the
// stream's codes and back, so subsampled chroma looks as it will.
std::vector<YcPixel> asWritten(const FrameCodec& codec, const std::vector<YcPixel>& frame) {
    std::vector<std::uint8_t> payload(codec.payloadBytes());
    codec.encode(frame.data(), payload.data());
    std::vector<YcPixel> result(frame.size());
    codec.decode(payload.data(), result.data());
    return result;
}

}  // namespace

int runSnapshotCommand(const CommandLine& commandLine) {
    InputFile inputFile(commandLine.input);
    OutputFile outputFile(commandLine.output, inputFile.fd());
    InputStream input(inputFile.fd(), inputFile.name());
    StreamSource source = openStreamSource(input, commandLine.rawYc);

    RawFrame frame;
    bool found = false;
    while (source.reader->readFrame(frame)) {
        if (source.reader->framesRead() - 1 == commandLine.snapshotFrame) {
            found = true;
            break;
        }
    }
    if (!found) {
        throw CliError("--frame " + std::to_string(commandLine.snapshotFrame) + ": " + inputFile.name() + " has only " +
                       std::to_string(source.reader->framesRead()) + " frames (counted from 0)");
    }

    ThreadTally threadTally(commandLine.threadCount(), 0);
    const std::unique_ptr<ThreadPool> pool = threadTally.startPool(commandLine.threadCount());
    FramePipeline pipeline(*source.codec, commandLine.settings, *pool);
    pipeline.decode(frame);
    Settings settings = commandLine.settings;
    settings.showHighBand = 0;
    pipeline.filterDecoded(settings);
    const std::vector<YcPixel> filtered = asWritten(*source.codec, pipeline.destination());
    settings.showHighBand = 1;
    pipeline.filterDecoded(settings);
    const std::vector<YcPixel> highBand = asWritten(*source.codec, pipeline.destination());

    const RgbImage image = sideBySide({pipeline.source().data(), filtered.data(), highBand.data()},
                                      source.codec->width(), source.codec->height());
    const std::vector<std::uint8_t> png = encodePng(image);
    OutputStream output(outputFile.fd(), outputFile.name());
    output.write(png.data(), png.size());
    output.flush();
    outputFile.commit();
    return 0;
}

}  // namespace zidizaz::cli
