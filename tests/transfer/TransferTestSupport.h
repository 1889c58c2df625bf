// Helpers shared by the transfer tests: fixture values, registry set-up.
#pragma once
#include <windows.h>

#include <fstream>
#include <map>
#include <string>

#include "platform/UniqueHandle.h"
#include "tests/support/FileBytes.h"
#include "tests/support/ScratchFolder.h"
#include "tests/support/TestPaths.h"

namespace qortest {

// Fixture files written by make_fixtures.py (ctest fixture transfer_fixtures).
inline std::wstring TransferFixturePath(const std::wstring& name) {
    // The name goes below one shared folder, so callers pass bare file names such as unpack3m.z.
    return qortest::BuildPath(L"transfer-fixtures\\" + name);
}

// Reads pairs split at white space, so neither a key nor a value may contain a blank. A missing
// file gives an empty map, which callers have to check for; a repeated key keeps its last value.
inline std::map<std::string, std::string> ExpectedValues() {
    std::map<std::string, std::string> values;
    std::ifstream in(TransferFixturePath(L"expected.txt").c_str());
    std::string key, value;
    while (in >> key >> value) values[key] = value;
    return values;
}

// A registry key under HKCU that exists only for one test: created empty, deleted at the end.
class ScratchKey {
public:
    // The delete comes first because creating a key that exists just opens it, and values left by
    // an aborted run would then show up in this one.
    explicit ScratchKey(const std::wstring& subKey) : subKey_(subKey) {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, subKey_.c_str());
        ::RegCreateKeyExW(HKEY_CURRENT_USER, subKey_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                          key_.Put(), nullptr);
    }
    ~ScratchKey() {
        // Windows keeps a deleted key until its last handle is closed, so the handle goes before
        // the delete.
        key_.Reset();
        ::RegDeleteTreeW(HKEY_CURRENT_USER, subKey_.c_str());
    }
    void Dword(const wchar_t* name, DWORD value) {
        ::RegSetValueExW(key_.Get(), name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    }
    // The stored size includes the terminating null: "ab" takes (2 + 1) * 2 = 6 bytes. Pass
    // another string type, such as REG_EXPAND_SZ, to change how readers treat the text.
    void Text(const wchar_t* name, const std::wstring& value, DWORD type = REG_SZ) {
        ::RegSetValueExW(key_.Get(), name, 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    }
    // Stores exactly the type and size given, so a test can write data that does not suit its
    // type, such as a string without its null.
    void Raw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        ::RegSetValueExW(key_.Get(), name, 0, type, static_cast<const BYTE*>(data), size);
    }

private:
    std::wstring subKey_;
    qor::UniqueRegKey key_;
};

// The system Internet settings values the proxy resolution reads, saved and put back afterwards.
class SavedInternetSettings {
public:
    static constexpr const wchar_t* kKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings";
    // The snapshot is taken here, before Set can change anything, so the object must exist before
    // a test touches these values.
    SavedInternetSettings() {
        ::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, key_.Put(),
                          nullptr);
        Save(L"ProxyEnable", enable_);
        Save(L"ProxyServer", server_);
    }
    ~SavedInternetSettings() {
        Restore(L"ProxyEnable", enable_);
        Restore(L"ProxyServer", server_);
    }
    // Changes the current user's real settings, which stay changed until the destructor runs.
    void Set(DWORD enable, const std::wstring& server) {
        ::RegSetValueExW(key_.Get(), L"ProxyEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enable),
                         sizeof enable);
        ::RegSetValueExW(key_.Get(), L"ProxyServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                         static_cast<DWORD>((server.size() + 1) * sizeof(wchar_t)));
    }

private:
    // With present false the value did not exist, and restoring then means deleting it.
    struct Value {
        bool present = false;
        DWORD type = 0;
        std::string bytes;
    };
    void Save(const wchar_t* name, Value& v) {
        DWORD size = 0;
        // Asking without a buffer yields the size alone. An absent value ends here with present
        // still false.
        if (::RegQueryValueExW(key_.Get(), name, nullptr, &v.type, nullptr, &size) != ERROR_SUCCESS) return;
        v.bytes.resize(size);
        v.present =
            ::RegQueryValueExW(key_.Get(), name, nullptr, &v.type,
                               reinterpret_cast<BYTE*>(size ? &v.bytes[0] : nullptr), &size) == ERROR_SUCCESS;
    }
    void Restore(const wchar_t* name, const Value& v) {
        // Type and bytes go back as they were read, so a string returns with whatever terminator
        // it had.
        if (v.present)
            ::RegSetValueExW(key_.Get(), name, 0, v.type, reinterpret_cast<const BYTE*>(v.bytes.data()),
                             static_cast<DWORD>(v.bytes.size()));
        else
            ::RegDeleteValueW(key_.Get(), name);
    }
    qor::UniqueRegKey key_;
    Value enable_, server_;
};

}  // namespace qortest
