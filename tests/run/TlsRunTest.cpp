// Whole runs of qorupd.exe against an update server on https: nginx with TLS on loopback, one
// certificate per port, the test root trusted in the prefix (fixture "tls"). A server whose
// certificate does not verify gets no request for any file, nothing is applied, and the update log
// names the index address with code 60 and the reason the certificate failed.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/run/WholeRun.h"
#include "tests/support/TestServers.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/ServerCertificate.h"

namespace qortest {

namespace {

const wchar_t kHost[] = L"[qorcore]\r\ncount=1\r\n[features]\r\n1={\"m\":\"t\",\"n\":\"T\"}\r\n";
const char kContent[] = "module t over https";

std::string Narrow(const std::wstring& text) { return qor::ToUtf8(text); }

std::vector<std::string> LinesSince(const std::wstring& log, size_t mark, const std::string& part) {
    const std::string all = qortest::ReadFileBytes(log);
    const std::string text = mark < all.size() ? all.substr(mark) : std::string();
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (line.find(part) != std::string::npos) out.push_back(line);
        start = end + 1;
    }
    return out;
}
size_t LogSize(const std::wstring& log) { return qortest::ReadFileBytes(log).size(); }

class TlsRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(936u, ::GetACP()) << "the tests run in the Chinese (936) locale";
        saved_.Save(kQorKey, kModuleListValue);
        SetRegistered(L"t");
        ASSERT_TRUE(server_.Publish(L"t", {{L"t.txt", kContent}, {L"u.txt", "more of module t"}}));
    }

    // A program folder whose server is this test's folder on the given TLS server.
    std::unique_ptr<QorupdFolder> NewProgram(const std::string& base) {
        auto program = std::make_unique<QorupdFolder>();
        EXPECT_TRUE(program->Ready()) << "QOR_EXE not set or not copied";
        EXPECT_TRUE(program->AddHost(kHost));
        program->UseServer(base);
        return program;
    }
    std::string Base(TlsServer server, const std::string& prefix = "", const char* host = "127.0.0.1") const {
        std::string folder = server_.UrlPath();
        folder.pop_back();
        return qortest::TlsUrl(server, prefix + folder, host);
    }
    std::wstring Run(QorupdFolder& program, int instance) {
        EXPECT_EQ(0u, program.Run(L"-update -qorinit:" + std::to_wstring(instance) + L"&0"));
        const std::vector<std::wstring> log = program.LogMessages();
        return log.empty() ? L"" : log.back();
    }

    SavedValues saved_;
    ServerFolder server_;
};

std::wstring IndexFailure(const std::string& base, int code) {
    return L"下载升级信息文件" + qor::FromUtf8(base) + L"/dravo/2011/addval/t/indext.dat失败，错误码：" +
           std::to_wstring(code);
}

// A run's bound here: one certificate check and a small update on loopback.
constexpr ULONGLONG kRunWithinMs = qor::kServerCertificateCheckMs + 15000;

TEST_F(TlsRun, FilesComeOnlyFromAServerWhoseCertificateVerifies) {
    struct Case {
        const char* label;
        TlsServer server;
        const char* prefix;  // before the folder on the server
        int code;            // 0: applied; otherwise the code logged for the index
        const wchar_t* reason;
        const char* host = "127.0.0.1";
    } cases[] = {
        {"trusted root, right host", TlsServer::Good, "", 0, nullptr},
        {"self-signed", TlsServer::SelfSigned, "", 60, L"0x800B0109"},
        {"trusted root, another host name", TlsServer::WrongHost, "", 60, L"0x800B010F"},
        {"expired", TlsServer::Expired, "", 60, L"0x800B0101"},
        {"not yet valid", TlsServer::NotYetValid, "", 60, L"0x800B0101"},
        {"intermediate neither sent nor in a store", TlsServer::LeafOnly, "", 60, L"0x800B010A"},
        {"host name in the common name only", TlsServer::CnOnly, "", 60, L"0x800B010F", "localhost"},
        {"signed with SHA-1", TlsServer::Sha1, "", 60, L"0x80096004"},
        {"RSA key of 512 bits", TlsServer::Rsa512, "", 60, L"0x80090004"},
        {"a certificate authority as the server", TlsServer::CaLeaf, "", 60, L"0x800B0103"},
        // The check's own fetch of the revocation list is cut at its bound; revocation then counts
        // as unknown, which passes.
        {"revocation list address that never ends", TlsServer::CrlEndless, "", 0, nullptr},
        {"revoked by its issuer", TlsServer::Revoked, "", 60, L"0x80092010"},
        // The server answers the index with a redirect to plain HTTP, which is not followed.
        {"https redirected to http", TlsServer::Good, "/to-http", 1,
         nullptr},  // libcurl: protocol not allowed
    };
    const int instance = FreshInstance();
    const std::wstring tlsLog = qortest::NginxTlsAccessLog(), plainLog = qortest::NginxAccessLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string base = Base(c.server, c.prefix, c.host);
        auto program = NewProgram(base);
        const size_t tlsMark = LogSize(tlsLog), plainMark = LogSize(plainLog);
        const ULONGLONG start = ::GetTickCount64();
        EXPECT_EQ(kExitLine, Run(*program, instance));
        // One certificate check at most (a certificate that passed is not checked again in a run).
        EXPECT_LT(::GetTickCount64() - start, kRunWithinMs);
        const std::vector<std::wstring> log = program->LogMessages();
        const std::vector<std::string> served = LinesSince(tlsLog, tlsMark, server_.UrlPath());

        if (c.code == 0) {
            EXPECT_EQ(kContent, program->FileText(L"t.txt"));
            EXPECT_EQ("more of module t", program->FileText(L"u.txt"));
            EXPECT_NE(log.size(), IndexOf(log, L"更新成功，已升级到最新版本"));
            EXPECT_EQ(3u, served.size());  // the index and two files
            continue;
        }
        EXPECT_FALSE(program->Has(L"t.txt"));
        EXPECT_FALSE(program->Has(L"u.txt"));
        EXPECT_NE(log.size(), IndexOf(log, IndexFailure(base, c.code)))
            << Narrow(log.empty() ? L"" : log.back());
        EXPECT_THAT(LinesSince(plainLog, plainMark, server_.UrlPath()), ::testing::IsEmpty());
        if (c.reason) {
            const std::wstring refusal = L"服务器证书未通过验证：" + qor::FromUtf8(c.host) + L":" +
                                         std::to_wstring(qortest::TlsPort(c.server)) + L"，错误码：" +
                                         c.reason;
            EXPECT_NE(log.size(), IndexOf(log, refusal));
            EXPECT_THAT(served, ::testing::IsEmpty());
        } else {
            // Each of the three attempts at the index got its redirect; nothing was asked for after it.
            EXPECT_EQ(3u, served.size());
            for (const std::string& line : served)
                EXPECT_NE(std::string::npos, line.find("indext.dat HTTP/1.1\" 302")) << line;
        }
    }
}

// Through the user's HTTP proxy the TLS session is tunnelled (CONNECT) to the update server, and
// that server's certificate is what is checked.
TEST_F(TlsRun, ThroughTheHttpProxyTheUpdateServerIsStillChecked) {
    const int instance = FreshInstance();
    qortest::ScratchKey proxy(qor::MemberInstanceKey(instance));
    proxy.Dword(L"Proxy Mode", 2);
    proxy.Text(L"Proxy Host", L"127.0.0.1");
    proxy.Dword(L"Proxy Port", static_cast<DWORD>(qortest::ProxyPort()));
    for (TlsServer server : {TlsServer::Good, TlsServer::SelfSigned}) {
        const bool good = server == TlsServer::Good;
        SCOPED_TRACE(good ? "trusted" : "self-signed");
        const std::string base = Base(server);
        auto program = NewProgram(base);
        const size_t proxyMark = LogSize(qortest::TinyproxyLog()),
                     tlsMark = LogSize(qortest::NginxTlsAccessLog());
        EXPECT_EQ(kExitLine, Run(*program, instance));
        const std::string port = std::to_string(qortest::TlsPort(server));
        EXPECT_THAT(LinesSince(qortest::TinyproxyLog(), proxyMark, "CONNECT 127.0.0.1:" + port),
                    ::testing::Not(::testing::IsEmpty()));
        EXPECT_EQ(good ? 3u : 0u,
                  LinesSince(qortest::NginxTlsAccessLog(), tlsMark, server_.UrlPath()).size());
        EXPECT_EQ(good, program->Has(L"t.txt"));
        if (!good) {
            const std::vector<std::wstring> log = program->LogMessages();
            EXPECT_NE(log.size(), IndexOf(log, IndexFailure(base, 60)));
        }
    }
}

}  // namespace

}  // namespace qortest
