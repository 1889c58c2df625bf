#include "foundation/patch/ZstdPatch.h"

// The frame header reader and its window size are part of the library's advanced interface; the
// library is linked statically, in one known version.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <memory>
#include <new>

namespace qor {
namespace {

struct CompressorDeleter {
    void operator()(ZSTD_CCtx* context) const { ZSTD_freeCCtx(context); }
};
struct DecompressorDeleter {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};
using UniqueCompressor = std::unique_ptr<ZSTD_CCtx, CompressorDeleter>;
using UniqueDecompressor = std::unique_ptr<ZSTD_DCtx, DecompressorDeleter>;

// Patches are made once by the publisher and applied by every client: the strongest regular level.
constexpr int kPatchLevel = 19;

// The largest window log whose window fits in `limit` (never below the format's least).
int WindowLogWithin(size_t limit) {
    int log = ZSTD_WINDOWLOG_MIN;
    while (log < ZSTD_WINDOWLOG_MAX_32 && (static_cast<size_t>(1) << (log + 1)) <= limit) ++log;
    return log;
}

// The least window log that reaches `span` bytes back.
int WindowLogFor(size_t span) {
    int log = ZSTD_WINDOWLOG_MIN;
    while (log < ZSTD_WINDOWLOG_MAX_32 && (static_cast<size_t>(1) << log) < span) ++log;
    return log;
}

bool Fail(PatchFault why, PatchFault* fault, std::string* result) {
    result->clear();
    if (fault) *fault = why;
    return false;
}

}  // namespace

bool CreatePatch(const std::string& base, const std::string& target, size_t limit, std::string* patch) {
    patch->clear();
    if (base.size() > limit || target.size() > limit) return false;
    UniqueCompressor context(ZSTD_createCCtx());
    if (!context) return false;
    // A match in the new content may reach back over the rest of the base and what came before it
    // in the new content: the window spans both, as far as the limit allows.
    const int windowLog = std::min(WindowLogFor(base.size() + target.size()), WindowLogWithin(limit));
    ZSTD_CCtx* c = context.get();
    if (ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_compressionLevel, kPatchLevel)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_windowLog, windowLog)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_enableLongDistanceMatching, 1)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_contentSizeFlag, 1)) ||
        ZSTD_isError(ZSTD_CCtx_setParameter(c, ZSTD_c_checksumFlag, 1)) ||
        ZSTD_isError(ZSTD_CCtx_refPrefix(c, base.data(), base.size())))
        return false;
    try {
        patch->resize(ZSTD_compressBound(target.size()));
    } catch (const std::bad_alloc&) {
        return false;
    }
    const size_t n = ZSTD_compress2(c, &(*patch)[0], patch->size(), target.data(), target.size());
    if (ZSTD_isError(n)) {
        patch->clear();
        return false;
    }
    patch->resize(n);
    return true;
}

bool ApplyPatch(const std::string& base, const std::string& patch, size_t limit, std::string* result,
                PatchFault* fault) {
    result->clear();
    if (fault) *fault = PatchFault::kNone;
    if (patch.size() > limit) return Fail(PatchFault::kTooLarge, fault, result);
    // What the frame will produce, and the window it asks for, are known from its header before
    // anything is allocated for it. A window past what the library can decode at all is over the
    // limit too, not a damaged frame.
    ZSTD_frameHeader header;
    const size_t read = ZSTD_getFrameHeader(&header, patch.data(), patch.size());
    if (ZSTD_isError(read) && ZSTD_getErrorCode(read) == ZSTD_error_frameParameter_windowTooLarge)
        return Fail(PatchFault::kTooLarge, fault, result);
    if (read != 0 || header.frameType != ZSTD_frame) return Fail(PatchFault::kNotOneFrame, fault, result);
    if (header.frameContentSize == ZSTD_CONTENTSIZE_UNKNOWN ||
        header.frameContentSize == ZSTD_CONTENTSIZE_ERROR)
        return Fail(PatchFault::kNoContentSize, fault, result);
    if (header.frameContentSize > limit || header.windowSize > limit)
        return Fail(PatchFault::kTooLarge, fault, result);
    // Exactly one frame, and nothing after it.
    const size_t frameSize = ZSTD_findFrameCompressedSize(patch.data(), patch.size());
    if (ZSTD_isError(frameSize) || frameSize != patch.size())
        return Fail(PatchFault::kNotOneFrame, fault, result);

    UniqueDecompressor context(ZSTD_createDCtx());
    if (!context) return Fail(PatchFault::kNoMemory, fault, result);
    ZSTD_DCtx* d = context.get();
    if (ZSTD_isError(ZSTD_DCtx_setParameter(d, ZSTD_d_windowLogMax, WindowLogWithin(limit))) ||
        ZSTD_isError(ZSTD_DCtx_refPrefix(d, base.data(), base.size())))
        return Fail(PatchFault::kNoMemory, fault, result);
    const size_t size = static_cast<size_t>(header.frameContentSize);
    try {
        result->resize(size);
    } catch (const std::bad_alloc&) {
        return Fail(PatchFault::kNoMemory, fault, result);
    }
    // One call into a buffer of exactly the declared size: output beyond it is an error, not a
    // reallocation, and a frame that produces less is refused as well.
    const size_t n = ZSTD_decompressDCtx(d, &(*result)[0], size, patch.data(), patch.size());
    if (ZSTD_isError(n) || n != size) return Fail(PatchFault::kCorrupt, fault, result);
    return true;
}

}  // namespace qor
