// Conditional requests for the files every run of a channel fetches: the top index and, in a
// signed channel, its manifest. The answer's ETag and Last-Modified are kept beside the local copy
// and sent back next time; a server whose copy has not changed answers 304 without a body, and the
// local copy is taken as if it had just arrived (and checked as such: a manifest is verified on
// every run, whichever way it came).
#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "transfer/ResponseValidators.h"

namespace qor {

struct ProgressState;
class TransferSession;

// Where the validators of the local copy `localPath` are kept: localPath + ".validators".
std::wstring ValidatorsPath(const std::wstring& localPath);

// The validators kept for `localPath`, when the file is there, well formed (short printable
// lines, each name once) and was written for the local copy as it is now (its check value is in
// the file). False otherwise: the request then goes without conditions.
bool ReadKeptValidators(const std::wstring& localPath, ResponseValidators* validators);

// Keeps the answer's validators for `localPath` as it is now; only validators that a later change
// of the server's copy must change are kept (ResponseValidators::TellLaterChanges). False when
// there is nothing to keep or it could not be written; any older file is gone either way.
bool SaveKeptValidators(const std::wstring& localPath, const ResponseValidators& validators);

// Fetches `address` into `localPath`, up to kDownloadAttempts attempts, asking with the kept
// validators when the local copy has them and `take` accepts it. `take` reads a copy: the local
// one before the request, and a fresh body after a 200, which it may refuse (89, the next
// attempt). The body arrives beside the local copy and replaces it only once taken, so a 304 or a
// failure leaves the local copy whole (and nothing of the fresh body). The body is refused past
// `maxBytes`. 0 when the local copy is now the server's current one (fetched, or confirmed by 304);
// otherwise the last attempt's code (a 304 without conditions is a failed transfer with code 304).
// `missingIsAnswer`: a 404 or 410 is not asked again, for a file whose absence is an ordinary answer.
int FetchIfChanged(const std::wstring& localPath, const std::string& address, uint64_t maxBytes,
                   ProgressState* progress, TransferSession* session,
                   const std::function<bool(const std::wstring& copy)>& take, bool missingIsAnswer = false);

// A small file read whole (a manifest, a timestamp, a key set): FetchIfChanged of `address` into
// `localPath`, `bytes` the copy taken (the kept one when the server confirmed it). `unconditional`
// asks without the kept copy's validators. A fresh copy is taken whatever it is; `*readable` says
// whether it could be read within `maxBytes`. A 404 or 410, or a copy that cannot be read, removes
// the kept copy and its validators: there is nothing to ask about next time.
int FetchBytesIfChanged(const std::wstring& localPath, const std::wstring& address, size_t maxBytes,
                        TransferSession* session, bool unconditional, std::string* bytes, bool* readable,
                        bool missingIsAnswer = false);

// The top index: FetchIfChanged of `rawPath` within kMaxPackedSize, each copy taken by unpacking it
// into `textPath`.
int DownloadIndexIfChanged(const std::wstring& rawPath, const std::string& address,
                           const std::wstring& textPath, ProgressState* progress, TransferSession* session);

}  // namespace qor
