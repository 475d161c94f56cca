#pragma once
// How the import's threads ask for work.

namespace vemblow {

/// Whether a call that finds its work not to be had yet waits for it or gives up at once.
enum class TWait { kWait, kGiveUp };

}  // namespace vemblow
