// SPDX-License-Identifier: BSD-2-Clause
#include "cli/snapshot_command.h"

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>

#include "cli/io/byte_stream.h"
#include "cli/base/cli_error.h"
#include "cli/process/diagnostics.h"
#include "cli/run/frame_pipeline.h"
#include "cli/source_choice.h"
#include "cli/run/media_functions.h"
#include "cli/io/input_file.h"
#include "cli/io/output_file.h"
#include "cli/y4m/stream_source.h"
#include "cli/run/thread_tally.h"
#include "preview/contact_sheet.h"
#include "preview/frame_figures.h"
#include "preview/frame_views.h"
#include "preview/png_encoder.h"

namespace zidizaz::cli {
namespace {

// Panels larger than this (crop x zoom) would make a picture of gigabytes.
constexpr std::int64_t kMaxPanelPixels = std::int64_t{1} << 24;
// Passed to contactSheet along with the panels, which are pushed in the order of
// preview::kAllViews; that order therefore decides where each view lands on the sheet.
constexpr int kSheetColumns = 3;

// The engine's output as the output stream would carry it: converted to the
// stream's codes and back, so subsampled chroma looks as it will.
std::vector<zidizaz_yc_pixel> asWritten(const FrameCodec& codec, const std::vector<zidizaz_yc_pixel>& frame) {
    // One encode and one decode through the same codec; the result has as many pixels as `frame`.
    // It is a new vector, so it stays valid when the caller runs the pipeline again.
    std::vector<std::uint8_t> payload(codec.payloadBytes());
    codec.encode(frame.data(), payload.data());
    std::vector<zidizaz_yc_pixel> result(frame.size());
    codec.decode(payload.data(), result.data());
    return result;
}

// Can only run once the picture is open, since --crop is checked against the real frame size.
// Without --crop the region is the whole frame.
preview::Region shownRegion(const CommandLine& commandLine, std::int32_t width, std::int32_t height) {
    if (!commandLine.crop) return preview::Region{0, 0, width, height};
    const preview::Region& crop = *commandLine.crop;
    // Widened to 64 bits before adding, so a huge offset plus a size cannot overflow and pass. A
    // crop that ends exactly at the edge is accepted: x 1900 with width 20 fits a frame 1920 wide.
    if (std::int64_t{crop.x} + crop.width > width || std::int64_t{crop.y} + crop.height > height) {
        throw CliError("--crop " + std::to_string(crop.x) + "," + std::to_string(crop.y) + "," +
                           std::to_string(crop.width) + "," + std::to_string(crop.height) + " does not lie inside the " +
                           std::to_string(width) + "x" + std::to_string(height) + " frame",
                       kExitUsage);
    }
    return crop;
}

// `format` must take exactly one double. Text beyond 31 characters is cut, not overrun.
std::string formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Shows a setting in the engine's units and in codes of the source: 96 at 64 units per code gives
// "96 (1.5 codes)". The divisor is a double, so the fraction survives.
std::string settingWithCodes(const char* name, std::int32_t value, double unitsPerCode) {
    return std::string(name) + " " + std::to_string(value) + " (" + formatted("%.1f", value / unitsPerCode) + " codes)";
}

const char* modeWords(std::int32_t mode) {
    switch (mode) {
        case 1:
            return "diagonals only";
        case 2:
            return "rows and columns only";
        default:
            return "all eight directions";
    }
}

// A measure that has no value is shown as a dash, so the title line keeps its shape.
std::string blockinessText(const std::optional<double>& value) { return value ? formatted("%.2f", *value) : "-"; }

}  // namespace

namespace {

// The frame the snapshot shows, with what tells its bytes apart.
struct ShownFrame {
    RawFrame frame;
    std::unique_ptr<FrameCodec> codec;
    zidizaz_range range = ZIDIZAZ_RANGE_LIMITED;
    // Set only by frameOfFilm; for a stream it stays empty and the title leaves the time out.
    std::optional<double> seconds;  // into the film, where the input says
};

// From a YUV4MPEG2 or raw stream, read forward to the frame.
ShownFrame frameOfStream(const CommandLine& commandLine, InputStream& input, const std::string& name) {
    StreamSource source = openStreamSource(input, commandLine.rawYc);
    ShownFrame shown;
    bool found = false;
    while (source.reader->readFrame(shown.frame)) {
        // framesRead() already counts the frame just read, while --frame counts from 0: after the
        // first read it is 1, which matches frame 0. Each read reuses shown.frame, so only the
        // frame last read is held.
        if (source.reader->framesRead() - 1 == commandLine.snapshotFrame) {
            found = true;
            break;
        }
    }
    // The loop ran to the end of the stream, so framesRead() is now the total the message can
    // quote.
    if (!found) {
        throw CliError("--frame " + std::to_string(commandLine.snapshotFrame) + ": " + name + " has only " +
                       std::to_string(source.reader->framesRead()) + " frames (counted from 0)");
    }
    shown.codec = std::move(source.codec);
    shown.range = source.range;
    return shown;
}

// From a video file, decoded from the keyframe before the frame (or read
// forward from a pipe), as the filter command would filter it.
ShownFrame frameOfFilm(const CommandLine& commandLine, InputFile& file, InputStream& input) {
    // lseek moves nothing here; it fails on a pipe, which tells whether the clip may be opened for
    // random access.
    const bool seekable = ::lseek(file.fd(), 0, SEEK_CUR) >= 0;
    // The bytes peeked at to tell the format are handed on, because a pipe would not deliver them
    // a second time.
    std::unique_ptr<tune::ClipSource> clip =
        openMediaClip(file, commandLine.input, commandLine.videoStream, seekable, input.takeBuffered());
    const tune::ClipDescription& description = clip->description();
    // A count of 0 or less is not taken as a length: the check is skipped and readFrame is left to
    // deal with a frame past the end.
    if (description.frames > 0 && commandLine.snapshotFrame >= description.frames) {
        throw CliError("--frame " + std::to_string(commandLine.snapshotFrame) + ": " + file.name() + " has only " +
                       std::to_string(description.frames) + " frames (counted from 0)");
    }
    ShownFrame shown;
    clip->readFrame(commandLine.snapshotFrame, shown.frame.payload);
    shown.codec = std::make_unique<Y4mFrameCodec>(
        PictureFormat{description.width, description.height, description.chroma, description.bitDepth, description.range});
    shown.range = description.range;
    shown.seconds = clip->frameSeconds(commandLine.snapshotFrame);
    return shown;
}

std::string filmTimeText(double seconds) {
    const auto millis = static_cast<long long>(seconds * 1000 + 0.5);
    const long long whole = millis / 1000;
    char text[64];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", whole / 3600, whole / 60 % 60, whole % 60, millis % 1000);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld.%03lld", whole / 60, whole % 60, millis % 1000);
    }
    return text;
}

}  // namespace

int runSnapshotCommand(const CommandLine& commandLine) {
    InputFile inputFile(commandLine.input);
    OutputFile outputFile(commandLine.output, inputFile.fd());
    InputStream input(inputFile.fd(), inputFile.name());
    // With --raw-yc nothing is peeked, as the option alone decides the kind. Otherwise peeked
    // bytes stay in `input` for whichever reader follows.
    const InputKind kind =
        inputKind(commandLine.rawYc ? std::vector<std::uint8_t>() : input.peek(kY4mSignatureBytes), commandLine.rawYc.has_value());
    refuseVideoStreamFor(kind, commandLine.videoStream);
    const bool film = kind == InputKind::kVideoFile;
    const ShownFrame picked =
        film ? frameOfFilm(commandLine, inputFile, input) : frameOfStream(commandLine, input, inputFile.name());
    const FrameCodec& codec = *picked.codec;
    const std::int32_t width = codec.width();
    const std::int32_t height = codec.height();
    const preview::Region region = shownRegion(commandLine, width, height);
    // Zoom counts twice, once for each direction. A whole 1920x1080 frame passes at zoom 2
    // (8,294,400 pixels) and is refused at zoom 3 (18,662,400, above 16,777,216). Checked before
    // any filter thread starts.
    if (std::int64_t{region.width} * region.height * commandLine.zoom * commandLine.zoom > kMaxPanelPixels) {
        throw CliError("--zoom " + std::to_string(commandLine.zoom) + " on " + std::to_string(region.width) + "x" +
                           std::to_string(region.height) + " pixels makes panels too large for one picture; show a "
                           "part of the frame with --crop X,Y,WIDTH,HEIGHT",
                       kExitUsage);
    }

    // No service threads: the snapshot starts none besides the filter's own, so a suggested
    // --threads value has nothing to subtract for them.
    ThreadTally threadTally(commandLine.threadCount(), 0);
    const std::unique_ptr<FramePipeline> pipeline = threadTally.startInLibrary(commandLine.threadCount(), [&] {
        return std::make_unique<FramePipeline>(codec, commandLine.settings, commandLine.threadCount(),
                                               commandLine.isa);
    });
    warnOfFallback(commandLine.isa, pipeline->isa());
    // Decoded once and filtered twice from the same source, first for the picture and then for the
    // high band. show_high_band is set explicitly for each pass, whatever the command line's
    // settings hold.
    pipeline->decode(picked.frame);
    zidizaz_settings settings = commandLine.settings;
    settings.show_high_band = 0;
    pipeline->filterDecoded(settings);
    // Must be taken before the second filterDecoded, after which destination() holds the high band
    // instead.
    const std::vector<zidizaz_yc_pixel> filtered = asWritten(codec, pipeline->destination());
    settings.show_high_band = 1;
    pipeline->filterDecoded(settings);
    const std::vector<zidizaz_yc_pixel> highBand = asWritten(codec, pipeline->destination());
    // Read from the engine's own output of the high band pass, not from `highBand`, whose trip
    // through the stream's codes may have rounded it.
    const std::vector<std::int32_t> residual =
        preview::lumaResidual(pipeline->destination().data(), pipeline->destination().size());
    const std::vector<zidizaz_yc_pixel>& sourceFrame = pipeline->source();

    // Holds bare pointers into the vectors above, so those must stay alive and unchanged until the
    // panels are rendered. The forms cover the whole frame; the region is applied by renderView.
    const preview::FrameForms forms{width, height, sourceFrame.data(), filtered.data(), highBand.data(),
                                    residual.data(), commandLine.settings.threshold};
    std::vector<preview::Panel> panels;
    for (const preview::View view : preview::kAllViews) {
        panels.push_back({preview::viewCaption(view), preview::enlarge(preview::renderView(view, forms, region), commandLine.zoom)});
    }
    const double unitsPerCode = preview::workingUnitsPerCode(picked.range);
    const zidizaz_settings& shown = commandLine.settings;
    // Three lines: what is shown, the settings, the figures. The last pixel of a crop is
    // inclusive, so 16,8,32,32 reads "pixels 16,8 to 47,39". Smoothed share and blockiness are
    // measured over the whole frame even when --crop shows a part.
    const std::vector<std::string> title = {
        "frame " + std::to_string(commandLine.snapshotFrame) +
            (picked.seconds ? " (" + filmTimeText(*picked.seconds) + ")" : "") + " of " + commandLine.input + ", " +
            std::to_string(width) +
            "x" + std::to_string(height) +
            (commandLine.crop ? ", pixels " + std::to_string(region.x) + "," + std::to_string(region.y) + " to " +
                                    std::to_string(region.x + region.width - 1) + "," +
                                    std::to_string(region.y + region.height - 1)
                              : "") +
            (commandLine.zoom > 1 ? ", zoom " + std::to_string(commandLine.zoom) + "x" : ""),
        settingWithCodes("strength", shown.strength, unitsPerCode) + "  " +
            settingWithCodes("threshold", shown.threshold, unitsPerCode) + "  mode " + std::to_string(shown.mode) +
            " (" + modeWords(shown.mode) + ")",
        "smoothed " + formatted("%.1f", 100.0 * preview::smoothedShare(residual, shown.threshold)) +
            "% of the frame, blockiness " + blockinessText(preview::blockiness(sourceFrame.data(), width, height)) +
            " -> " + blockinessText(preview::blockiness(filtered.data(), width, height)) + " (1.00: no block grid)",
    };

    // The picture is complete in memory before any of it is written, so a failure to build it
    // writes no partial PNG.
    std::vector<std::uint8_t> png;
    try {
        png = preview::encodePng(preview::contactSheet(title, panels, kSheetColumns));
    } catch (const std::runtime_error& error) {
        throw CliError(error.what());
    }
    OutputStream output(outputFile.fd(), outputFile.name());
    output.write(png.data(), png.size());
    output.flush();
    // Reached only when write and flush have returned; an exception anywhere earlier leaves the
    // output uncommitted.
    outputFile.commit();
    return 0;
}

}  // namespace zidizaz::cli
