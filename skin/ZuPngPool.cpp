#include "skin/ZuPngPool.h"

#include <objidl.h>
#include <gdiplus.h>

#include <cstring>
#include <string>

#include "platform/ComPtr.h"
#include "platform/UniqueHandle.h"
#include "skin/ZuResource.h"

// GDI+ reads an image from its stream lazily, so the stream (which owns the global memory)
// lives as long as the image.
struct ZuPngPool::Entry {
    qor::ComPtr<IStream> stream;
    std::unique_ptr<Gdiplus::Image> image;
    ~Entry() { image.reset(); }
};

ZuPngPool& ZuPngPool::Instance() {
    // Never destroyed: the program shuts GDI+ down before its static objects go, and an image
    // must not be released after that. The process's end reclaims the memory.
    static ZuPngPool* pool = new ZuPngPool;
    return *pool;
}

ZuPngPool::~ZuPngPool() = default;

namespace {

qor::ComPtr<IStream> StreamOver(const std::string& bytes) {
    qor::UniqueGlobal memory(::GlobalAlloc(GMEM_MOVEABLE, bytes.size()));
    if (!memory) return nullptr;
    void* p = ::GlobalLock(memory.Get());
    if (!p) return nullptr;
    std::memcpy(p, bytes.data(), bytes.size());
    ::GlobalUnlock(memory.Get());
    qor::ComPtr<IStream> stream;
    // The stream frees the memory when it is released.
    if (FAILED(::CreateStreamOnHGlobal(memory.Get(), TRUE, stream.Put()))) return nullptr;
    memory.Release();
    return stream;
}

}  // namespace

Gdiplus::Image* ZuPngPool::GetImage(int id) {
    auto& images = Instance().images_;
    auto found = images.find(id);
    if (found != images.end()) return found->second->image.get();

    auto entry = std::make_unique<Entry>();
    std::string bytes;
    if (ZuResource::Load(L"png", id, bytes) && !bytes.empty()) entry->stream = StreamOver(bytes);
    if (entry->stream) entry->image = std::make_unique<Gdiplus::Image>(entry->stream.Get());
    if (!entry->image || entry->image->GetLastStatus() != Gdiplus::Ok) {
        // An image with no native object: measures 0 x 0, draws nothing.
        entry->image = std::make_unique<Gdiplus::Image>(static_cast<IStream*>(nullptr));
        entry->stream = nullptr;
    }
    Gdiplus::Image* image = entry->image.get();
    images.emplace(id, std::move(entry));
    return image;
}
