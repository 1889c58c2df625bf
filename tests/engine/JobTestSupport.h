// Job-level test helpers: the program folder's server setting, published channels on nginx and
// hand-made index trees for what the publisher does not write.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "engine/UpdateJob.h"
#include "platform/PathSeparators.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/support/Process.h"
#include "tests/support/QorverDat.h"
#include "tests/support/TestServers.h"
#include "tools/qorpub/ChannelPublisher.h"
#include "transfer/FileCheck.h"

namespace qortest {

// Every tree of these tests lives below www/<kWwwFolder>/.
constexpr const wchar_t* kWwwFolder = L"engine-job";

// The test exe's own qorver.dat, with the module log on (and `connections` unless 0).
inline void SetServer(const std::string& url, int connections = 0) {
    qortest::QorverSettings settings{url, true};
    settings.connections = connections;
    qortest::WriteQorverDat(ExeFolder() + L"qorver.dat", settings);
}
inline void UseNginx() { SetServer(qortest::NginxUrl("engine-job")); }

inline std::wstring ChannelFolder(const std::wstring& channel) {
    return qortest::WwwPath(std::wstring(kWwwFolder) + L"\\dravo\\2011\\addval\\" + channel + L"\\");
}

// Runs qorpub.exe and waits for it; its exit code.
inline DWORD RunQorpub(const std::wstring& arguments) {
    return qortest::RunProgram(qortest::WindowsPath(QOR_QORPUB_EXE), arguments, 120000);
}

inline int RunJob(const std::vector<std::wstring>& channels, qor::ProgressState* root = nullptr) {
    qor::UpdateJobParams params;
    params.modules = &channels;
    params.rootProgress = root;
    return qor::RunUpdateJob(&params);
}

// The CRC-32 the engine computes for a file of these bytes.
inline uint32_t CrcOfBytes(const std::string& bytes) {
    std::wstring scratch = ExeFolder() + L"crc.tmp";
    WriteWithFolders(scratch, bytes);
    uint32_t crc = 0;
    qor::ComputeFileCrc32(scratch, &crc);
    ::DeleteFileW(scratch.c_str());
    return crc;
}

inline std::wstring CheckOfBytes(const std::string& bytes, const std::wstring& name) {
    std::wstring scratch = ExeFolder() + L"check.tmp";
    WriteWithFolders(scratch, bytes);
    std::wstring check;
    qor::ComputeFileCheck(scratch, name.c_str(), check);
    ::DeleteFileW(scratch.c_str());
    return check;
}

// A hand-made channel tree on nginx: files and indexes written packed below the channel folder
// (this suite's www folder's unless another, ending in "\", is given).
class HandTree {
public:
    explicit HandTree(std::wstring channel, std::wstring channelFolder = std::wstring())
        : channel_(std::move(channel)),
          folder_(channelFolder.empty() ? ChannelFolder(channel_) : channelFolder) {
        RemoveTree(folder_);
    }
    // Packs `content` as the blob of a file and returns its section text for a leaf index. The
    // check value is taken with the file's own name, the last part of FN, as the engine takes it.
    std::string File(const std::wstring& sub, const std::string& section, const std::wstring& fileName,
                     const std::string& content, const std::string& lp,
                     const std::string* claimedCheck = nullptr) {
        std::wstring check = CheckOfBytes(content, fileName.substr(fileName.find_last_of(L"\\/") + 1));
        std::string sfn = claimedCheck ? *claimedCheck : qor::ToUtf8(check);
        qor::PackBytes(content, Local(sub) + qor::FromUtf8(sfn));
        const std::string crc = std::to_string(realCrc ? CrcOfBytes(content) : 0u);
        return "[" + section + "]\r\nFN=" + qor::ToUtf8(fileName) + "\r\nSFN=" + sfn + "\r\nLP=" + lp +
               "\r\nC=" + crc + "\r\nCV=3\r\n";
    }
    // Writes the index at `sub` ("" for the top index); returns the check value a parent names it by.
    std::string Index(const std::wstring& sub, const std::string& text) {
        std::wstring name = sub.empty() ? L"index" + channel_ + L".dat" : L"index.dat";
        qor::PackBytes(text, Local(sub) + name);
        return qor::ToUtf8(CheckOfBytes(text, L"index.txt"));
    }
    // false: sections say C=0, so a file that is present always differs; true: they carry the
    // content's CRC-32, so a local copy with that content is up to date.
    bool realCrc = false;

    std::wstring Local(const std::wstring& sub) const { return folder_ + qor::LocalSeparators(sub); }

private:
    std::wstring channel_;
    std::wstring folder_;
};

// Requests of the access log since a mark that name this test's www folder, and how many of
// them contain `text`.
inline size_t Requests(size_t mark, const std::string& text = "") {
    std::string lines = qortest::AccessLogSince(mark);
    size_t n = 0, start = 0;
    while (start < lines.size()) {
        size_t end = lines.find('\n', start);
        if (end == std::string::npos) end = lines.size();
        std::string line = lines.substr(start, end - start);
        if (line.find("/engine-job/") != std::string::npos && line.find(text) != std::string::npos) ++n;
        start = end + 1;
    }
    return n;
}

}  // namespace qortest
