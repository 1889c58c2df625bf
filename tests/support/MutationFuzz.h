// Mutation fuzzing shared by the fuzz tests: a seeded generator, mutations of a document's
// units, inputs placed before an inaccessible page, and crash and stuck-input reports that end
// the process at once with the iteration and seed (under Wine a fault would otherwise start the
// debugger and hang the test until its timeout).
#pragma once
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace qortest {

// Inputs never grow past this.
constexpr size_t kMaxInput = 256 * 1024;

// A number from the environment (QOR_FUZZ_SEED, QOR_FUZZ_ITERATIONS: scripts/fuzz-long sets them),
// decimal or 0x hexadecimal, or `fallback`.
inline uint64_t EnvNumber(const char* name, uint64_t fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtoull(text, nullptr, 0) : fallback;
}

class Rng {
public:
    Rng(uint64_t seed, uint64_t stream) : s_(seed ^ (stream * 0x9E3779B97F4A7C15ULL)) { Next(); }
    uint64_t Next() {  // splitmix64
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    size_t Below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(Next() % n); }
    bool OneIn(size_t n) { return Below(n) == 0; }

private:
    uint64_t s_;
};

// The input placed so that its last unit is followed by an inaccessible page: a parser that
// reads one unit too far faults instead of passing unnoticed.
template <typename Unit>
class GuardedCopy {
public:
    explicit GuardedCopy(const std::vector<Unit>& units) {
        SYSTEM_INFO si;
        ::GetSystemInfo(&si);
        const size_t page = si.dwPageSize;
        const size_t bytes = units.size() * sizeof(Unit);
        const size_t body = (bytes + page - 1) / page * page;
        base_ = static_cast<char*>(
            ::VirtualAlloc(nullptr, body + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (base_ == nullptr) return;
        DWORD old = 0;
        ::VirtualProtect(base_ + body, page, PAGE_NOACCESS, &old);
        data_ = reinterpret_cast<Unit*>(base_ + body - bytes);
        if (bytes) std::memcpy(data_, units.data(), bytes);
        size_ = units.size();
    }
    ~GuardedCopy() {
        if (base_) ::VirtualFree(base_, 0, MEM_RELEASE);
    }
    GuardedCopy(const GuardedCopy&) = delete;
    GuardedCopy& operator=(const GuardedCopy&) = delete;
    const Unit* Data() const { return data_; }
    size_t Size() const { return size_; }
    bool Valid() const { return base_ != nullptr; }

private:
    char* base_ = nullptr;
    Unit* data_ = nullptr;
    size_t size_ = 0;
};

template <typename Unit>
void Mutate(std::vector<Unit>& v, const std::vector<std::vector<Unit>>& corpus,
            const std::vector<Unit>& special, Rng& rng) {
    const int rounds = 1 + static_cast<int>(rng.Below(4));
    for (int r = 0; r < rounds; ++r) {
        switch (rng.Below(9)) {
            case 0:  // truncate
                v.resize(rng.Below(v.size() + 1));
                break;
            case 1:  // flip bits
                if (!v.empty()) {
                    for (size_t n = 1 + rng.Below(8); n; --n) {
                        v[rng.Below(v.size())] ^= static_cast<Unit>(Unit(1) << rng.Below(sizeof(Unit) * 8));
                    }
                }
                break;
            case 2:  // overwrite with a character the grammars care about
                if (!v.empty()) v[rng.Below(v.size())] = special[rng.Below(special.size())];
                break;
            case 3:  // insert such characters
                for (size_t n = 1 + rng.Below(4); n; --n) {
                    v.insert(v.begin() + static_cast<std::ptrdiff_t>(rng.Below(v.size() + 1)),
                             special[rng.Below(special.size())]);
                }
                break;
            case 4:  // insert a random unit
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(rng.Below(v.size() + 1)),
                         static_cast<Unit>(rng.Next()));
                break;
            case 5: {  // delete a range
                size_t at = rng.Below(v.size() + 1);
                size_t n = rng.Below(v.size() - at + 1);
                v.erase(v.begin() + static_cast<std::ptrdiff_t>(at),
                        v.begin() + static_cast<std::ptrdiff_t>(at + n));
                break;
            }
            case 6: {  // duplicate a range in place
                size_t at = rng.Below(v.size() + 1);
                size_t n = rng.Below(v.size() - at + 1);
                std::vector<Unit> piece(v.begin() + static_cast<std::ptrdiff_t>(at),
                                        v.begin() + static_cast<std::ptrdiff_t>(at + n));
                size_t to = rng.Below(v.size() + 1);
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(to), piece.begin(), piece.end());
                break;
            }
            case 7: {  // splice a piece of another document
                const std::vector<Unit>& other = corpus[rng.Below(corpus.size())];
                size_t at = rng.Below(other.size() + 1);
                size_t n = rng.Below(other.size() - at + 1);
                size_t to = rng.Below(v.size() + 1);
                v.insert(v.begin() + static_cast<std::ptrdiff_t>(to),
                         other.begin() + static_cast<std::ptrdiff_t>(at),
                         other.begin() + static_cast<std::ptrdiff_t>(at + n));
                break;
            }
            default:  // drop or add units at the start, where the marks live
                if (rng.OneIn(2) && !v.empty()) {
                    v.erase(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(
                                                       1 + rng.Below(v.size() < 3 ? v.size() : 3)));
                } else {
                    v.insert(v.begin(), special[rng.Below(special.size())]);
                }
                break;
        }
        if (v.size() > kMaxInput) v.resize(kMaxInput);
    }
    // Cut files are what a broken download leaves: end many inputs at a random place.
    if (rng.OneIn(3)) v.resize(rng.Below(v.size() + 1));
}

// Under Wine an access violation would start the debugger and hang the test until its timeout:
// report the iteration at once instead and end the process.
inline const char* g_fuzzer = "fixture";
inline volatile uint32_t g_iteration = 0;
inline uint64_t g_seed = 0;

inline LONG WINAPI ReportCrash(EXCEPTION_POINTERS* info) {
    std::fprintf(stderr, "%s fuzz: exception 0x%08lx at iteration %u (seed 0x%llx)\n", g_fuzzer,
                 static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode), g_iteration,
                 static_cast<unsigned long long>(g_seed));
    std::fflush(stderr);
    ::TerminateProcess(::GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// A parser stuck in a loop is reported the same way: a watchdog ends the process when one
// input has taken longer than any input may.
constexpr DWORD kStuckMs = 10000;
inline volatile LONG g_ticks = 0;

inline DWORD WINAPI Watchdog(void*) {
    LONG seen = g_ticks;
    DWORD still = 0;
    for (;;) {
        ::Sleep(250);
        LONG now = g_ticks;
        still = now == seen ? still + 250 : 0;
        seen = now;
        if (still >= kStuckMs) {
            std::fprintf(stderr, "%s fuzz: no progress for %lu ms at iteration %u (seed 0x%llx)\n", g_fuzzer,
                         static_cast<unsigned long>(still), g_iteration,
                         static_cast<unsigned long long>(g_seed));
            std::fflush(stderr);
            ::TerminateProcess(::GetCurrentProcess(), 4);
        }
    }
}

// Installed for the whole executable: a fixture check can crash before any loop starts.
struct CrashReport {
    CrashReport() { ::SetUnhandledExceptionFilter(ReportCrash); }
    static void Enter(const char* fuzzer, uint64_t seed) {
        g_fuzzer = fuzzer;
        g_seed = seed;
        g_iteration = 0;
        static HANDLE watchdog = ::CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
        (void)watchdog;  // runs until the process ends
    }
    static void Step(uint32_t iteration) {
        g_iteration = iteration;
        ::InterlockedIncrement(&g_ticks);
    }
};
inline const CrashReport kCrashReport;

}  // namespace qortest
