// Binary patches between two versions of a file: the new content as one zstd frame compressed with
// the old content as its reference prefix. Both sides work within a size limit: a patch never
// makes, nor is made from, content larger than the limit, and the window it asks of the decoder
// stays within it too, so a hostile patch cannot make the program allocate more.
#pragma once
#include <cstddef>
#include <string>

namespace qor {

// Why a patch did not apply.
enum class PatchFault {
    kNone,
    kNotOneFrame,    // not exactly one zstd frame (trailing bytes, a skippable frame, a second frame)
    kNoContentSize,  // the frame does not declare the size of what it produces
    kTooLarge,       // its content size or window is over the limit, or the patch itself is
    kNoMemory,       // the result or the decoder could not be allocated
    kCorrupt,        // decoding failed: damaged data, a failed checksum, another base
};

// Makes a patch that turns `base` into `target`. False when either is larger than `limit` or the
// compressor fails. The window covers the base and the target within the limit; the frame names its
// content size and carries a checksum of the content.
bool CreatePatch(const std::string& base, const std::string& target, size_t limit, std::string* patch);

// Applies `patch` to `base` (the reference prefix it was made against) into `result`. The patch
// must be one frame that declares a content size of at most `limit`, with a window of at most
// `limit`; `patch` itself must not be larger than `limit` either. False, with the reason in
// `fault`, otherwise; `result` is then empty.
bool ApplyPatch(const std::string& base, const std::string& patch, size_t limit, std::string* result,
                PatchFault* fault = nullptr);

}  // namespace qor
