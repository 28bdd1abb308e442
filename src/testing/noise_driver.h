// Feeds arbitrary bytes to the engine's receive side between ticks and checks that nothing
// outside a job's buffer is written and that no job moves on without a reply that passed its
// check. Used by the fuzz target and by a seeded test.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvm::sim {

// Returns an empty string when every check held, else what went wrong.
std::string RunReplyNoise(const uint8_t* data, size_t size);

}  // namespace tvm::sim
