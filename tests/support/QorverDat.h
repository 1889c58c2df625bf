// qorver.dat, the settings file beside the program, as the tests write it: its [qor] section
// with the module log switch, the update server's address, another feedback page and the release
// keys of signed channels.
#pragma once
#include <windows.h>

#include <string>

#include "tests/support/FileBytes.h"

namespace qortest {

struct QorverSettings {
    std::string server;     // server=, left out when empty
    bool log = false;       // log=1 turns the module log on
    std::string feedback;   // feedback=, left out when empty
    std::string pubkey;     // pubkey= (release keys of signed channels), left out when empty
    int connections = 0;    // connections= (files fetched at a time), left out when 0
    int maxfile = 0;        // maxfile= (the unpacking limit in MiB), left out when 0
    std::string threshold;  // threshold= (how many of them must sign), left out when empty
    std::string timestamp;  // timestamp= (the online timestamp key), left out when empty
    bool keySets = false;   // keysets=1 takes rotations of the release keys delivered signed
};

// Writes the whole file anew; false when it cannot be written.
inline bool WriteQorverDat(const std::wstring& path, const QorverSettings& settings) {
    std::string text = "[qor]\r\n";
    if (settings.log) text += "log=1\r\n";
    if (!settings.server.empty()) text += "server=" + settings.server + "\r\n";
    if (!settings.feedback.empty()) text += "feedback=" + settings.feedback + "\r\n";
    if (!settings.pubkey.empty()) text += "pubkey=" + settings.pubkey + "\r\n";
    if (settings.connections != 0) text += "connections=" + std::to_string(settings.connections) + "\r\n";
    if (settings.maxfile != 0) text += "maxfile=" + std::to_string(settings.maxfile) + "\r\n";
    if (!settings.threshold.empty()) text += "threshold=" + settings.threshold + "\r\n";
    if (!settings.timestamp.empty()) text += "timestamp=" + settings.timestamp + "\r\n";
    if (settings.keySets) text += "keysets=1\r\n";
    return WriteFileBytes(path, text);
}

}  // namespace qortest
