// A CurlOptionSink that records options (and can refuse one) instead of, or before, setting them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "transfer/CurlOptions.h"

namespace qortest {

class OptionRecorder : public qor::CurlOptionSink {
public:
    // forward: also set the option on the real handle (for transfers that really run).
    explicit OptionRecorder(bool forward = false) : forward_(forward) {}

    CURLcode SetLong(CURL* h, CURLoption option, long value) override {
        return Record(option, std::to_string(value),
                      [&] { return CurlOptionSink::SetLong(h, option, value); });
    }
    CURLcode SetPointer(CURL* h, CURLoption option, const void* value) override {
        bool text = option == CURLOPT_URL || option == CURLOPT_PROXY || option == CURLOPT_PROXYUSERPWD ||
                    option == CURLOPT_REDIR_PROTOCOLS_STR;
        std::string shown = text ? std::string(static_cast<const char*>(value)) : (value ? "ptr" : "null");
        return Record(option, shown, [&] { return CurlOptionSink::SetPointer(h, option, value); });
    }
    CURLcode SetFunction(CURL* h, CURLoption option, void (*function)()) override {
        return Record(option, function ? "fn" : "null",
                      [&] { return CurlOptionSink::SetFunction(h, option, function); });
    }

    void Refuse(CURLoption option, CURLcode code) {
        refused_ = option;
        refusal_ = code;
    }
    std::vector<CURLoption> Options() const {
        std::vector<CURLoption> out;
        for (const auto& entry : set) out.push_back(entry.first);
        return out;
    }
    // The value recorded for an option, or "unset".
    std::string Value(CURLoption option) const {
        for (const auto& entry : set)
            if (entry.first == option) return entry.second;
        return "unset";
    }

    std::vector<std::pair<CURLoption, std::string>> set;  // in the order they were set

private:
    template <typename Fn>
    CURLcode Record(CURLoption option, std::string value, Fn real) {
        set.emplace_back(option, std::move(value));
        if (option == refused_) return refusal_;
        return forward_ ? real() : CURLE_OK;
    }
    bool forward_;
    CURLoption refused_ = static_cast<CURLoption>(-1);
    CURLcode refusal_ = CURLE_OK;
};

}  // namespace qortest
