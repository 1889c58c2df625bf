// Fetching files (update files and index files) into verified local copies.
#pragma once
#include <string>

namespace qor {

struct ProgressState;
class UpdateJob;

// The code of a download that arrived but did not unpack or did not check.
constexpr int kBadDownloadCode = 89;

// How many times a download is tried, one attempt right after the other: update and index files
// here, installer packages in InstallerJob.
constexpr int kDownloadAttempts = 3;

// Downloads `address` into `rawPath`, unpacks it into `target` and, when `expected` is given,
// checks the target's check value; up to kDownloadAttempts attempts. A target that already has
// the expected check value is taken without any transfer. 0, or the last attempt's code (libcurl
// code, HTTP status, or 89).
int DownloadAndUnpack(const std::wstring& rawPath, const std::string& address, const std::wstring& target,
                      const std::wstring* expected, ProgressState* progress);

// Fetches every entry of the job's list into its staging copy below "update\". 0, or the failing
// entry's code with the top bit set; the remaining entries are not fetched.
int DownloadChannelFiles(UpdateJob& job);

}  // namespace qor
