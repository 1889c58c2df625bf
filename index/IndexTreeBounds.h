// How far a client follows a channel's tree of indexes, so an index that points back at its parent
// cannot loop forever; qorpub refuses a tree a client would not follow to its end.
#pragma once

namespace qor {

constexpr int kMaxIndexDepth = 64;
constexpr unsigned kMaxSubIndexes = 10000;

}  // namespace qor
