#pragma once
// What the fuzz entry functions share: a process set up once (a temporary VANTOR_HOME, quiet logs,
// background queues that run on the main loop so that one input runs to its end before the next),
// and a catalogue store in that home that can be renewed.
//
//   VANTOR_FUZZ_TARGET(feed_date) {
//       fuzz::setUpOnce();
//       fnd::parseFeedDate(fuzz::text(data, size));
//       return 0;
//   }
//
// Each entry function runs under libFuzzer in the fuzzing build (scripts/fuzz) and under the plain
// replay driver in every other build, which ctest runs over the committed corpus and regressions.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

class VLCoreDataService;

#define VANTOR_FUZZ_TARGET(name) extern "C" int vantorFuzz_##name(const std::uint8_t* data, std::size_t size)

namespace fuzz {

// Called at the start of every input; sets the process up the first time (the home is removed when
// the process exits) and keeps log lines off stderr.
void setUpOnce();
std::string_view text(const std::uint8_t* data, std::size_t size);
// Runs the main loop (and with it every background queue) until nothing is left to do.
void drain();
// The registered catalogue store, created in the home; a new, empty one after `renewEvery` calls, so
// that a long run does not slow down as the store grows.
std::shared_ptr<VLCoreDataService> catalogueStore(int renewEvery);

}  // namespace fuzz
