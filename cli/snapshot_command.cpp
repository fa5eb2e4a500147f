// SPDX-License-Identifier: BSD-2-Clause
#include "cli/snapshot_command.h"

#include <cstdio>
#include <stdexcept>

#include "cli/input/byte_stream.h"
#include "cli/cli_error.h"
#include "cli/diagnostics.h"
#include "cli/run/frame_pipeline.h"
#include "cli/input/input_file.h"
#include "cli/output/output_file.h"
#include "cli/input/stream_source.h"
#include "cli/run/thread_tally.h"
#include "preview/contact_sheet.h"
#include "preview/frame_figures.h"
#include "preview/frame_views.h"
#include "preview/png_encoder.h"

namespace zidizaz::cli {
namespace {

// Panels larger than this (crop x zoom) would make a picture of gigabytes.
constexpr std::int64_t kMaxPanelPixels = std::int64_t{1} << 24;
constexpr int kSheetColumns = 3;

// The engine's output as the output stream would carry it: converted to the
// stream's codes and back, so subsampled chroma looks as it will.
std::vector<zidizaz_yc_pixel> asWritten(const FrameCodec& codec, const std::vector<zidizaz_yc_pixel>& frame) {
    std::vector<std::uint8_t> payload(codec.payloadBytes());
    codec.encode(frame.data(), payload.data());
    std::vector<zidizaz_yc_pixel> result(frame.size());
    codec.decode(payload.data(), result.data());
    return result;
}

preview::Region shownRegion(const CommandLine& commandLine, std::int32_t width, std::int32_t height) {
    if (!commandLine.crop) return preview::Region{0, 0, width, height};
    const preview::Region& crop = *commandLine.crop;
    if (std::int64_t{crop.x} + crop.width > width || std::int64_t{crop.y} + crop.height > height) {
        throw CliError("--crop " + std::to_string(crop.x) + "," + std::to_string(crop.y) + "," +
                           std::to_string(crop.width) + "," + std::to_string(crop.height) + " does not lie inside the " +
                           std::to_string(width) + "x" + std::to_string(height) + " frame",
                       kExitUsage);
    }
    return crop;
}

std::string formatted(const char* format, double value) {
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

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

std::string blockinessText(const std::optional<double>& value) { return value ? formatted("%.2f", *value) : "-"; }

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
    const std::int32_t width = source.codec->width();
    const std::int32_t height = source.codec->height();
    const preview::Region region = shownRegion(commandLine, width, height);
    if (std::int64_t{region.width} * region.height * commandLine.zoom * commandLine.zoom > kMaxPanelPixels) {
        throw CliError("--zoom " + std::to_string(commandLine.zoom) + " on " + std::to_string(region.width) + "x" +
                           std::to_string(region.height) + " pixels makes panels too large for one picture; show a "
                           "part of the frame with --crop X,Y,WIDTH,HEIGHT",
                       kExitUsage);
    }

    ThreadTally threadTally(commandLine.threadCount(), 0);
    const std::unique_ptr<FramePipeline> pipeline = threadTally.startInLibrary(commandLine.threadCount(), [&] {
        return std::make_unique<FramePipeline>(*source.codec, commandLine.settings, commandLine.threadCount(),
                                               commandLine.isa);
    });
    warnOfFallback(commandLine.isa, pipeline->isa());
    pipeline->decode(frame);
    zidizaz_settings settings = commandLine.settings;
    settings.show_high_band = 0;
    pipeline->filterDecoded(settings);
    const std::vector<zidizaz_yc_pixel> filtered = asWritten(*source.codec, pipeline->destination());
    settings.show_high_band = 1;
    pipeline->filterDecoded(settings);
    const std::vector<zidizaz_yc_pixel> highBand = asWritten(*source.codec, pipeline->destination());
    const std::vector<std::int32_t> residual =
        preview::lumaResidual(pipeline->destination().data(), pipeline->destination().size());
    const std::vector<zidizaz_yc_pixel>& sourceFrame = pipeline->source();

    const preview::FrameForms forms{width, height, sourceFrame.data(), filtered.data(), highBand.data(),
                                    residual.data(), commandLine.settings.threshold};
    std::vector<preview::Panel> panels;
    for (const preview::View view : preview::kAllViews) {
        panels.push_back({preview::viewCaption(view), preview::enlarge(preview::renderView(view, forms, region), commandLine.zoom)});
    }
    const double unitsPerCode = preview::workingUnitsPerCode(source.range);
    const zidizaz_settings& shown = commandLine.settings;
    const std::vector<std::string> title = {
        "frame " + std::to_string(commandLine.snapshotFrame) + " of " + commandLine.input + ", " + std::to_string(width) +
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

    std::vector<std::uint8_t> png;
    try {
        png = preview::encodePng(preview::contactSheet(title, panels, kSheetColumns));
    } catch (const std::runtime_error& error) {
        throw CliError(error.what());
    }
    OutputStream output(outputFile.fd(), outputFile.name());
    output.write(png.data(), png.size());
    output.flush();
    outputFile.commit();
    return 0;
}

}  // namespace zidizaz::cli
