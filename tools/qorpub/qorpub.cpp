// qorpub: publishes a module's files as an update channel.
//   qorpub [--split] <source folder> <channel> <output folder>
#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "tools/qorpub/ChannelPublisher.h"

int wmain(int argc, wchar_t** argv) {
    qor::PublishOptions options;
    int positional = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::wcscmp(argv[i], L"--split") == 0) {
            options.splitFolders = true;
        } else if (positional == 0) {
            options.sourceFolder = argv[i], ++positional;
        } else if (positional == 1) {
            options.channel = argv[i], ++positional;
        } else if (positional == 2) {
            options.outputRoot = argv[i], ++positional;
        } else {
            positional = 99;
        }
    }
    if (positional != 3) {
        std::fwprintf(stderr,
                      L"usage: qorpub [--split] <source folder> <channel> <output folder>\n"
                      L"  writes <output>/dravo/2011/addval/<channel>/ for the update server\n");
        return 2;
    }
    qor::PublishResult result = qor::PublishChannel(options);
    if (!result.ok) {
        std::fwprintf(stderr, L"qorpub: %ls\n", result.error.c_str());
        return 1;
    }
    std::fwprintf(stdout, L"qorpub: channel %ls: %u files, %u indexes\n", options.channel.c_str(),
                  static_cast<unsigned>(result.files), static_cast<unsigned>(result.indexes));
    return 0;
}
