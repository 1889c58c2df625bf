// Conditional requests for a channel's top index, the one file every run fetches. The answer's
// ETag and Last-Modified are kept beside the index's local copy and sent back next time; a server
// whose copy has not changed answers 304 without a body, and the local copy is read as if it had
// just arrived.
#pragma once
#include <string>

#include "transfer/ResponseValidators.h"

namespace qor {

struct ProgressState;
class TransferSession;

// Where the validators of the local copy `rawPath` ("update\index<channel>.dat") are kept:
// "update\index<channel>.validators".
std::wstring IndexValidatorsPath(const std::wstring& rawPath);

// The validators kept for `rawPath`, when the file is there, well formed (short printable lines,
// each name once) and was written for the local copy as it is now (its check value is in the
// file). False otherwise: the request then goes without conditions.
bool ReadIndexValidators(const std::wstring& rawPath, ResponseValidators* validators);

// Keeps the answer's validators for `rawPath` as it is now; only validators that a later change
// of the server's copy must change are kept (ResponseValidators::TellLaterChanges). False when
// there is nothing to keep or it could not be written; any older file is gone either way.
bool SaveIndexValidators(const std::wstring& rawPath, const ResponseValidators& validators);

// Fetches the top index at `address` into `rawPath` and unpacks it into `textPath`, like
// DownloadAndUnpack without an expected value, but with the kept validators as conditions. A
// local copy that has none, or does not unpack, is fetched without them. The body arrives beside
// the local copy and replaces it only once it has unpacked, so a 304 or a failure leaves the local
// copy whole. 0 when the text at `textPath` is the server's current index (fetched, or confirmed
// by 304); otherwise the last attempt's code, as DownloadAndUnpack's (a 304 without conditions
// is a failed transfer with code 304).
int DownloadIndexIfChanged(const std::wstring& rawPath, const std::string& address,
                           const std::wstring& textPath, ProgressState* progress, TransferSession* session);

}  // namespace qor
