/*
 * Keeps a separated list of module names in one registry value and matches it against what the
 * host tells about its features. Reading, adding and removing all go through ReadStoredText, which
 * tells a missing value from an unreadable one, so that a writer can start a new list in the first
 * case and leave the value alone in the second. Each change rewrites the whole text. The host's
 * answers are parsed as JSON, and members are picked out by name and type.
 */
#include "run/ModuleRecords.h"

#include <windows.h>

#include "foundation/json/JsonDocument.h"
#include "host/QorFunctionTable.h"
#include "platform/AsciiFold.h"
#include "platform/MemberRegistry.h"
#include "platform/UniqueHandle.h"
#include "run/CommandLine.h"

namespace qor {

namespace {

enum class StoredText { kRead, kMissing, kUnreadable };

// The stored list text up to its terminator. A value of odd byte size, or one with no terminator
// inside its stored size, is unreadable; so is one of a type other than a string.
StoredText ReadStoredText(HKEY key, std::wstring& text) {
    DWORD type = 0, size = 0;
    LONG rc = ::RegQueryValueExW(key, kModuleListValue, nullptr, &type, nullptr, &size);
    if (rc == ERROR_FILE_NOT_FOUND || rc == ERROR_PATH_NOT_FOUND) return StoredText::kMissing;
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || size % 2 != 0)
        return StoredText::kUnreadable;
    // The ten spare zero characters put a NUL behind the data even when the stored value has none,
    // and leave room if the value grows slightly between the two queries. Growth beyond that fails
    // the second query and counts as unreadable.
    std::wstring buffer(size / 2 + 10, L'\0');
    DWORD bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    rc = ::RegQueryValueExW(key, kModuleListValue, nullptr, &type, reinterpret_cast<BYTE*>(&buffer[0]),
                            &bytes);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || bytes % 2 != 0)
        return StoredText::kUnreadable;
    size_t chars = bytes / 2;
    // A stored "ab" with its terminator is 6 bytes: chars is 3, end is 2, accepted. Without the
    // terminator it is 4 bytes: chars is 2 and the NUL found at 2 is only padding, so it is
    // refused.
    size_t end = buffer.find(L'\0');
    // An empty value stored without any character is plain empty text.
    if (chars != 0 && (end == std::wstring::npos || end >= chars)) return StoredText::kUnreadable;
    text.assign(buffer, 0, chars == 0 ? 0 : end);
    return StoredText::kRead;
}

// Names are separated by ";" and by blanks; empty pieces do not count.
int SplitModuleList(const std::wstring& text, ModuleList& list) {
    int count = 0;
    size_t start = 0;
    // For "a; b" the pieces are "a", an empty one between the two separators, and "b"; start then
    // becomes 5, past the size of 4, and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find_first_of(L"; ", start);
        if (end == std::wstring::npos) end = text.size();
        if (end > start) {
            list.push_back(text.substr(start, end - start));
            ++count;
        }
        start = end + 1;
    }
    return count;
}

bool StoreText(HKEY key, const std::wstring& text) {
    // The extra character stores the terminator, without which ReadStoredText would refuse a
    // non-empty list.
    return ::RegSetValueExW(key, kModuleListValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

UniqueRegKey OpenQorKey(REGSAM access) {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kQorKey, 0, access, key.Put()) != ERROR_SUCCESS) key.Reset();
    return key;
}

const ZuJson::Value* FindMember(const ZuJson::Document& doc, const wchar_t* name) {
    const ZuJson::Value* top = doc.GetValue();
    if (!top || top->Type() != ZuJson::kTypeObject) return nullptr;
    // The cast is valid only because the type was checked just before; the two readers below do
    // the same for their values.
    return static_cast<const ZuJson::ValueObject*>(top)->Find(name);
}

std::wstring StringMember(const ZuJson::Document& doc, const wchar_t* name) {
    const ZuJson::Value* v = FindMember(doc, name);
    if (!v || v->Type() != ZuJson::kTypeString) return std::wstring();
    return static_cast<const ZuJson::ValueString*>(v)->value;
}

int32_t LongMember(const ZuJson::Document& doc, const wchar_t* name) {
    const ZuJson::Value* v = FindMember(doc, name);
    if (!v || v->Type() != ZuJson::kTypeLong) return 0;
    return static_cast<const ZuJson::ValueLong*>(v)->value;
}

// The host's description of feature `featureId`, parsed; false unless the host answered S_OK with JSON.
bool ReadFeature(const QorFunctionTable& host, int featureId, ZuJson::Document& doc) {
    std::wstring text;
    return host.GetModuleInfo(featureId, text) == S_OK && doc.Parse(text);
}

const QorFunctionTable& ProcessHost() {
    return QorFunctionTable::Instance(g_firstInstance, g_secondInstance);
}

}  // namespace

bool SameModuleName(const std::wstring& a, const std::wstring& b) { return AsciiFoldEqual(a, b); }

int ReadModuleList(ModuleList& list) {
    UniqueRegKey key = OpenQorKey(KEY_READ);
    if (!key) return 0;
    std::wstring text;
    if (ReadStoredText(key.Get(), text) != StoredText::kRead) return 0;
    return SplitModuleList(text, list);
}

bool IsModuleRegistered(const std::wstring& name) {
    ModuleList list;
    // A list that cannot be read counts as empty here, so the answer is then false.
    ReadModuleList(list);
    for (const auto& registered : list)
        if (SameModuleName(registered, name)) return true;
    return false;
}

bool RegisterModule(const std::wstring& name) {
    // The key belongs to the member service; without it there is nothing to register with.
    UniqueRegKey key = OpenQorKey(KEY_READ | KEY_SET_VALUE);
    if (!key) return false;
    std::wstring text;
    switch (ReadStoredText(key.Get(), text)) {
        case StoredText::kRead:
            // Duplicates are not looked for, so callers ask IsModuleRegistered first. Empty stored
            // text gives ";name", whose leading separator SplitModuleList skips.
            text += L";";
            text += name;
            break;
        case StoredText::kMissing:
            text = name;
            break;
        case StoredText::kUnreadable:
            return false;
    }
    return StoreText(key.Get(), text);
}

void UnregisterModule(const std::wstring& name) {
    UniqueRegKey key = OpenQorKey(KEY_READ | KEY_SET_VALUE);
    if (!key) return;
    std::wstring text;
    // A value we cannot read is not ours to overwrite: the names in it would be lost.
    if (ReadStoredText(key.Get(), text) == StoredText::kUnreadable) return;
    ModuleList list;
    SplitModuleList(text, list);
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (SameModuleName(*it, name)) {
            // The erase invalidates the iterator, so the loop has to end here; a second entry with
            // the same name stays.
            list.erase(it);
            break;
        }
    }
    std::wstring joined;
    for (const auto& n : list) {
        if (!joined.empty()) joined += L";";
        joined += n;
    }
    // Written even when the name was not found, which turns blanks between names into ";" and a
    // missing value into an empty one.
    StoreText(key.Get(), joined);
}

void GetModuleDescription(const QorFunctionTable& host, int featureId, ModuleDescription& description) {
    ZuJson::Document doc;
    if (!ReadFeature(host, featureId, doc)) return;
    // Once the answer has parsed, all five fields are replaced, and a member that is absent or not
    // a string becomes empty.
    description.moduleName = StringMember(doc, L"m");
    description.featureName = StringMember(doc, L"n");
    description.installerPackage = StringMember(doc, L"iu");
    description.learnMoreUrl = StringMember(doc, L"il");
    description.paneUrl = StringMember(doc, L"iw");
}

void FilterModulesByHost(const QorFunctionTable& host, ModuleList& list) {
    int count = host.GetModuleCount();
    ModuleList kept;
    // Feature ids start at 1. The wider counter can step past the largest int, so the loop still
    // ends at that count; a count of 0 or less keeps nothing.
    for (long long id = 1; id <= count; ++id) {
        ZuJson::Document doc;
        if (!ReadFeature(host, static_cast<int>(id), doc)) continue;
        std::wstring module = StringMember(doc, L"m");
        if (module.empty() || LongMember(doc, L"isrd") != 0) continue;
        for (const auto& registered : list) {
            if (SameModuleName(registered, module)) {
                kept.push_back(module);
                // One entry per feature id, even if the name is registered twice. Two ids that
                // share a module still add it twice.
                break;
            }
        }
    }
    list.swap(kept);
}

void GetModuleDescription(int featureId, ModuleDescription& description) {
    GetModuleDescription(ProcessHost(), featureId, description);
}

void FilterModulesByHost(ModuleList& list) { FilterModulesByHost(ProcessHost(), list); }

}  // namespace qor
