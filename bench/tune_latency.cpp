// SPDX-License-Identifier: BSD-2-Clause
// How long the tuner takes to answer a change of a control on a 1080p frame:
// what the page waits for between moving a slider and seeing the new picture
// and figures. Each iteration sets a threshold the server has not just
// shown, so nothing comes from its cache.
//
//   Render/threads:N   the server's work alone: filter, read back, figures, the RGBA view
//   Http/threads:N     the same through HTTP on loopback: api/figures, then api/view
//   FrameChange        a new frame: read, decode, high band and residual, then as above (all cores)
//
// bench/time-tune.sh makes the clip and runs it.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "cli/y4m/y4m_clip.h"
#include "tune/frame_renderer.h"
#include "tune/tune_server.h"

namespace {


const char* clipPath() {
    const char* path = std::getenv("ZIDIZAZ_BENCH_CLIP");
    return path != nullptr ? path : "build/bench-kernels/blocky-1080p.y4m";
}

zidizaz_settings changed(int step) {
    zidizaz_settings controls = zidizaz::defaultSettings();
    controls.threshold = 40 + step % 120;
    return controls;
}

void Render(benchmark::State& state) {
    zidizaz::cli::Y4mClip clip(clipPath());
    zidizaz::tune::FrameRenderer renderer(clip, static_cast<std::int32_t>(state.range(0)));
    renderer.figures(0, changed(0));
    int step = 1;
    for (auto _ : state) {
        const zidizaz_settings controls = changed(step++);
        benchmark::DoNotOptimize(renderer.figures(0, controls));
        benchmark::DoNotOptimize(renderer.viewRgba(zidizaz::preview::View::kFiltered, 0, controls));
    }
}
BENCHMARK(Render)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// One GET over a new loopback connection, read to the end of its body.
std::size_t fetch(int port, const std::string& path) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::abort();
    const std::string request =
        "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\nConnection: close\r\n\r\n";
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) std::abort();
    std::size_t total = 0;
    char buffer[1 << 16];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) total += static_cast<std::size_t>(got);
    ::close(fd);
    return total;
}

void Http(benchmark::State& state) {
    zidizaz::cli::Y4mClip clip(clipPath());
    zidizaz::tune::FrameRenderer renderer(clip, static_cast<std::int32_t>(state.range(0)));
    const std::string token = zidizaz::tune::randomToken();
    zidizaz::tune::TuneServer server(renderer, {}, token);
    const int port = server.bind(0);
    std::thread serving([&] { server.serve(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    int step = 0;
    for (auto _ : state) {
        const std::string query = "frame=0&threshold=" + std::to_string(changed(step++).threshold);
        benchmark::DoNotOptimize(fetch(port, "/" + token + "/api/figures?" + query));
        if (fetch(port, "/" + token + "/api/view?view=filtered&" + query) < 1920u * 1080 * 4) std::abort();
    }
    server.stop();
    serving.join();
}
BENCHMARK(Http)->Arg(1)->Arg(0)->ArgName("threads")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void FrameChange(benchmark::State& state) {
    zidizaz::cli::Y4mClip clip(clipPath());
    zidizaz::tune::FrameRenderer renderer(clip, 0);
    const std::int64_t frames = clip.description().frames;
    std::int64_t frame = 0;
    for (auto _ : state) {
        frame = (frame + 1) % frames;
        benchmark::DoNotOptimize(renderer.figures(frame, zidizaz::defaultSettings()));
        benchmark::DoNotOptimize(renderer.viewRgba(zidizaz::preview::View::kFiltered, frame, zidizaz::defaultSettings()));
    }
}
BENCHMARK(FrameChange)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
