// The back end's segment encoder: one 6-s segment of each variant (H.264, 25 fps, pictures drawn with
// cairo) and of one audio rendition (AAC), muxed into MPEG-TS, as on a segment's first request.
#include <benchmark/benchmark.h>

#include "Streams.h"

namespace {

namespace streams = vantor::backend::streams;

void BM_EncodeVideoSegment(benchmark::State& state) {
    streams::VideoSegmentRequest request;
    request.guid = "movie-cartographers-daughter";
    request.title = "The Cartographer's Daughter";
    request.variant = streams::kVariants[std::size_t(state.range(0))];
    request.frameCount = streams::kSegmentSeconds * streams::kFrameRate;
    std::size_t bytes = 0;
    std::int64_t index = 0;
    for (auto _ : state) {
        request.firstFrame = streams::firstFrame(index++);
        bytes = streams::encodeVideoSegment(request).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetLabel(std::string(request.variant.name) + ", " + std::to_string(bytes / 1024) + " KiB");
}
BENCHMARK(BM_EncodeVideoSegment)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_EncodeAudioSegment(benchmark::State& state) {
    streams::AudioSegmentRequest request;
    request.pitch = streams::kLanguages[0].pitch;
    std::int64_t index = 0;
    for (auto _ : state) {
        request.firstSample = streams::firstAudioSample(index, 6240);
        request.endSample = streams::firstAudioSample(++index, 6240);
        benchmark::DoNotOptimize(streams::encodeAudioSegment(request).size());
    }
}
BENCHMARK(BM_EncodeAudioSegment)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
