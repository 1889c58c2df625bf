// PNG images from the program's resources, decoded through GDI+ once per id. GDI+ must be
// started before the first image is asked for.
#pragma once
#include <windows.h>

#include <memory>
#include <unordered_map>

namespace Gdiplus {
class Image;
}

class ZuPngPool {
public:
    // Never null: a missing or undecodable resource gives an image that measures 0 x 0 and that
    // the skins draw as nothing. The image stays valid until the process ends.
    static Gdiplus::Image* GetImage(int id);

private:
    struct Entry;
    ZuPngPool() = default;
    ~ZuPngPool();
    static ZuPngPool& Instance();
    std::unordered_map<int, std::unique_ptr<Entry>> images_;
};
