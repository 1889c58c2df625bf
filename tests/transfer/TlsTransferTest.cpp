// HttpTransfer against nginx with TLS on loopback, one certificate per port, the test root trusted
// in the prefix (fixture "tls"). The platform's TLS provider under Wine accepts any certificate, so
// what these cases show is the program's own check.
#include <windows.h>

#include <wincrypt.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/MemberRegistry.h"
#include "tests/support/TestServers.h"
#include "tests/transfer/RecordingTarget.h"
#include "tests/transfer/TransferTestSupport.h"
#include "transfer/HttpTransfer.h"
#include "transfer/ProxySettings.h"
#include "transfer/ServerCertificate.h"
#include "transfer/TransferSession.h"

namespace qortest {

namespace {

constexpr int kInstance = 7303;
const std::wstring kMemberKey = qor::MemberInstanceKey(7303);
const char kBody[] = "tls body\n";

std::string TlsLogSince(size_t mark) {
    std::string all = qortest::ReadFileBytes(qortest::NginxTlsAccessLog());
    return mark < all.size() ? all.substr(mark) : std::string();
}
size_t TlsLogMark() { return qortest::ReadFileBytes(qortest::NginxTlsAccessLog()).size(); }

// What a TLS server of the test set sends: its certificate first, then any intermediate, in one
// memory store as a TLS session presents them.
class ServerChain {
public:
    explicit ServerChain(const char* name) {
        store_ = ::CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
        const std::string pem = qortest::ReadFileBytes(
            qortest::WindowsPath(qortest::BinaryDir() + "/servers/tls/" + name + ".pem"));
        const std::string begin = "-----BEGIN CERTIFICATE-----", end = "-----END CERTIFICATE-----";
        for (size_t at = pem.find(begin); at != std::string::npos; at = pem.find(begin, at + 1)) {
            const std::string block = pem.substr(at, pem.find(end, at) + end.size() - at);
            DWORD size = 0;
            ::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                   nullptr, &size, nullptr, nullptr);
            std::vector<BYTE> der(size);
            if (!::CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()),
                                        CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr))
                continue;
            PCCERT_CONTEXT added = nullptr;
            ::CertAddEncodedCertificateToStore(store_, X509_ASN_ENCODING, der.data(), size,
                                               CERT_STORE_ADD_ALWAYS, leaf_ ? nullptr : &added);
            if (!leaf_) leaf_ = added;
        }
    }
    ~ServerChain() {
        if (leaf_) ::CertFreeCertificateContext(leaf_);
        if (store_) ::CertCloseStore(store_, 0);
    }
    ServerChain(const ServerChain&) = delete;
    ServerChain& operator=(const ServerChain&) = delete;
    PCCERT_CONTEXT Leaf() const { return leaf_; }

private:
    HCERTSTORE store_ = nullptr;
    PCCERT_CONTEXT leaf_ = nullptr;
};

class TlsTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::CreateDirectoryW(qortest::Www().c_str(), nullptr);
        ::CreateDirectoryW(qortest::WwwPath(L"transfer-tls").c_str(), nullptr);
        WriteFileBytes(qortest::WwwPath(L"transfer-tls\\small.txt"), kBody);
    }
    void SetUp() override {
        saved_ = qor::ProxyInstance();
        qor::SetProxyInstance(kInstance);
        ::RegDeleteTreeW(HKEY_CURRENT_USER, kMemberKey.c_str());
    }
    void TearDown() override { qor::SetProxyInstance(saved_); }

    // A path of its own per request, so its line in a server's log belongs to this request only.
    std::string NextPath() { return "transfer-tls/small.txt?tls-case=" + std::to_string(++requests_); }

    ScratchFolder dir_{L"tls"};
    int saved_ = 0;
    int requests_ = 0;
};

}  // namespace

// Why each certificate of the set passes or fails, for the address the tests use and for names:
// each refusal below is for its own reason, not for one the certificates share by accident.
TEST(ServerCertificateTest, EachCertificateIsJudgedForItsOwnFault) {
    struct Case {
        const char* certificate;
        const wchar_t* host;
        HRESULT expected;
    } cases[] = {
        {"good", L"127.0.0.1", S_OK},
        {"good", L"localhost", S_OK},
        {"good", L"LOCALHOST", S_OK},
        {"good", L"127.0.0.2", CERT_E_CN_NO_MATCH},
        {"good", L"::1", CERT_E_CN_NO_MATCH},
        {"good", L"updates.example.invalid", CERT_E_CN_NO_MATCH},
        {"selfsigned", L"127.0.0.1", CERT_E_UNTRUSTEDROOT},
        {"wronghost", L"127.0.0.1", CERT_E_CN_NO_MATCH},
        {"wronghost", L"updates.example.invalid", S_OK},
        {"expired", L"127.0.0.1", CERT_E_EXPIRED},
        {"notyet", L"127.0.0.1", CERT_E_EXPIRED},
        {"leafonly", L"127.0.0.1", CERT_E_CHAINING},
        {"revoked", L"127.0.0.1", CRYPT_E_REVOKED},
        {"crloffline", L"127.0.0.1", S_OK},
        // Names only from the alternative names, wildcards only as a whole left-most label with
        // two labels after it.
        {"cnonly", L"localhost", CERT_E_CN_NO_MATCH},
        {"cnonly", L"127.0.0.1", CERT_E_CN_NO_MATCH},
        {"wildcardtld", L"update.com", CERT_E_CN_NO_MATCH},
        {"wildcards", L"a.example.com", S_OK},
        {"wildcards", L"A.Example.COM.", S_OK},
        {"wildcards", L"a.b.example.com", CERT_E_CN_NO_MATCH},
        {"wildcards", L"example.com", CERT_E_CN_NO_MATCH},
        {"wildcards", L"foo.example.org", CERT_E_CN_NO_MATCH},
        {"wildcards", L"a.b.example.net", CERT_E_CN_NO_MATCH},
        {"wildcards", L"x.a.example.io", CERT_E_CN_NO_MATCH},
        // No weak signature below the root, no short key, no certificate authority as the leaf.
        {"sha1", L"127.0.0.1", TRUST_E_CERT_SIGNATURE},
        {"md5", L"127.0.0.1", TRUST_E_CERT_SIGNATURE},
        {"sha1ca", L"127.0.0.1", TRUST_E_CERT_SIGNATURE},
        {"rsa1024", L"127.0.0.1", NTE_BAD_LEN},
        {"rsa512", L"127.0.0.1", NTE_BAD_LEN},
        {"ec256", L"127.0.0.1", S_OK},
        {"ec224", L"127.0.0.1", NTE_BAD_LEN},
        {"caleaf", L"127.0.0.1", CERT_E_ROLE},
    };
    for (const Case& c : cases) {
        ServerChain chain(c.certificate);
        ASSERT_NE(nullptr, chain.Leaf()) << c.certificate;
        EXPECT_EQ(c.expected, qor::VerifyServerCertificate(chain.Leaf(), c.host))
            << c.certificate << " for " << std::string(c.host, c.host + wcslen(c.host));
    }
}

// The addresses a certificate names for its check (revocation list, issuer) are the server's to
// choose; one that answers without end costs the check its stated bound and no more. Revocation
// then counts as unknown, as for a revocation server that does not answer, and everything else is
// still judged: an issuer that could only have come from the endless address is missing.
TEST(ServerCertificateTest, FetchesOfTheCheckThatNeverEndAreCutAtTheBound) {
    struct Case {
        const char* certificate;
        HRESULT expected;
    } cases[] = {
        {"crltrickle", S_OK},
        {"crlendless", S_OK},
        {"aiaendless", CERT_E_CHAINING},
    };
    for (const Case& c : cases) {
        ServerChain chain(c.certificate);
        ASSERT_NE(nullptr, chain.Leaf()) << c.certificate;
        const ULONGLONG start = ::GetTickCount64();
        EXPECT_EQ(c.expected, qor::VerifyServerCertificate(chain.Leaf(), L"127.0.0.1")) << c.certificate;
        const ULONGLONG took = ::GetTickCount64() - start;
        EXPECT_LE(took, qor::kServerCertificateCheckMs + 2000) << c.certificate;
    }
}

// Every certificate that does not verify ends the transfer with 60 before the request is sent:
// the server logs no request and the target receives no byte. The trusted server comes first, so
// the refusals after it also show that a certificate remembered as verified vouches for no other.
TEST_F(TlsTransferTest, OnlyAServerWhoseCertificateVerifiesGetsTheRequest) {
    struct Case {
        const char* label;
        TlsServer server;
        int result;
        const char* host = "127.0.0.1";
    } cases[] = {
        {"trusted root, right host, intermediate sent", TlsServer::Good, 0},
        {"trusted root, right host name", TlsServer::Good, 0, "localhost"},
        {"self-signed", TlsServer::SelfSigned, CURLE_PEER_FAILED_VERIFICATION},
        {"trusted root, another host name", TlsServer::WrongHost, CURLE_PEER_FAILED_VERIFICATION},
        {"expired", TlsServer::Expired, CURLE_PEER_FAILED_VERIFICATION},
        {"not yet valid", TlsServer::NotYetValid, CURLE_PEER_FAILED_VERIFICATION},
        {"intermediate neither sent nor stored", TlsServer::LeafOnly, CURLE_PEER_FAILED_VERIFICATION},
        // Best effort: a revocation list nobody serves does not stop the transfer.
        {"revocation server unreachable", TlsServer::CrlOffline, 0},
        {"host name in the common name only", TlsServer::CnOnly, CURLE_PEER_FAILED_VERIFICATION, "localhost"},
        {"signed with SHA-1", TlsServer::Sha1, CURLE_PEER_FAILED_VERIFICATION},
        {"signed with MD5", TlsServer::Md5, CURLE_PEER_FAILED_VERIFICATION},
        {"RSA key of 1024 bits", TlsServer::Rsa1024, CURLE_PEER_FAILED_VERIFICATION},
        {"RSA key of 512 bits", TlsServer::Rsa512, CURLE_PEER_FAILED_VERIFICATION},
        {"a certificate authority as the server", TlsServer::CaLeaf, CURLE_PEER_FAILED_VERIFICATION},
        {"intermediate signed with SHA-1", TlsServer::Sha1Intermediate, CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = NextPath();
        const size_t mark = TlsLogMark();
        RecordingTarget target(dir_ / L"body.txt");
        EXPECT_EQ(c.result, qor::HttpTransfer(qortest::TlsUrl(c.server, path, c.host).c_str(), &target));
        EXPECT_EQ(1, target.opens);
        EXPECT_EQ(1, target.closes);
        const std::string log = TlsLogSince(mark);
        const std::string line =
            std::to_string(qortest::TlsPort(c.server)) + " 127.0.0.1 \"GET /" + path + " ";
        if (c.result == 0) {
            EXPECT_EQ(kBody, ReadFileBytes(target.file.path));
            EXPECT_NE(std::string::npos, log.find(line)) << log;
        } else {
            EXPECT_EQ(0u, target.written);
            EXPECT_EQ("", ReadFileBytes(target.file.path));
            EXPECT_EQ(std::string::npos, log.find("/" + path + " ")) << log;
        }
    }
}

// The check runs before every request of a transfer, also after a redirect, and a transfer that
// starts on https cannot be taken to plain HTTP.
TEST_F(TlsTransferTest, RedirectsKeepTheCheckAndNeverLeaveHttps) {
    struct Case {
        const char* label;
        std::string url;
        int result;
    };
    const std::string toHttp = NextPath(), toGood = NextPath(), toSelfSigned = NextPath();
    const Case cases[] = {
        {"https to http", qortest::TlsUrl(TlsServer::Good, "/to-http/" + toHttp), CURLE_UNSUPPORTED_PROTOCOL},
        {"http to https",
         qortest::FaultUrl("/redirect?n=1&to=" +
                           qortest::UrlEncode(qortest::TlsUrl(TlsServer::Good, toGood))),
         0},
        {"http to an https server that does not verify",
         qortest::FaultUrl("/redirect?n=0&to=" +
                           qortest::UrlEncode(qortest::TlsUrl(TlsServer::SelfSigned, toSelfSigned))),
         CURLE_PEER_FAILED_VERIFICATION},
    };
    const size_t plainMark = qortest::AccessLogMark(), tlsMark = TlsLogMark();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RecordingTarget target(dir_ / L"redirected.txt");
        EXPECT_EQ(c.result, qor::HttpTransfer(c.url.c_str(), &target));
        if (c.result == 0) {
            EXPECT_EQ(kBody, ReadFileBytes(target.file.path));
        } else {
            EXPECT_EQ("", ReadFileBytes(target.file.path));
        }
    }
    const std::string plain = qortest::AccessLogSince(plainMark), tls = TlsLogSince(tlsMark);
    // The https server answered the first request with its redirect; the plain one never saw the second.
    EXPECT_NE(std::string::npos, tls.find("\"GET /to-http/" + toHttp + " HTTP/1.1\" 302")) << tls;
    EXPECT_EQ(std::string::npos, plain.find("/" + toHttp + " ")) << plain;
    EXPECT_NE(std::string::npos, tls.find("/" + toGood + " HTTP/1.1\" 200")) << tls;
    EXPECT_EQ(std::string::npos, tls.find("/" + toSelfSigned + " ")) << tls;
}

// The transfers of one session share kept connections, and the check runs for every request all
// the same: a connection already up for one server vouches for no other, a refused server stays
// refused on its next transfer, and after a refused redirect the next transfer is whole.
TEST_F(TlsTransferTest, TransfersOfOneSessionAreEachChecked) {
    struct Case {
        const char* label;
        TlsServer server;
        const char* prefix;
        int result;
    } cases[] = {
        {"trusted", TlsServer::Good, "", 0},
        {"trusted again", TlsServer::Good, "", 0},
        {"another host name", TlsServer::WrongHost, "", CURLE_PEER_FAILED_VERIFICATION},
        {"another host name again", TlsServer::WrongHost, "", CURLE_PEER_FAILED_VERIFICATION},
        {"self-signed", TlsServer::SelfSigned, "", CURLE_PEER_FAILED_VERIFICATION},
        {"redirected to http", TlsServer::Good, "/to-http/", CURLE_UNSUPPORTED_PROTOCOL},
        {"redirected to http again", TlsServer::Good, "/to-http/", CURLE_UNSUPPORTED_PROTOCOL},
        {"trusted after all that", TlsServer::Good, "", 0},
    };
    qor::TransferSession session;
    qor::TransferOptions options;
    options.session = &session;
    std::vector<std::string> goodConnections;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = NextPath();
        const size_t mark = TlsLogMark();
        RecordingTarget target(dir_ / L"session.txt");
        EXPECT_EQ(c.result,
                  qor::HttpTransfer(qortest::TlsUrl(c.server, c.prefix + path).c_str(), &target, options));
        const std::string log =
            c.result == CURLE_PEER_FAILED_VERIFICATION
                ? TlsLogSince(mark)
                : qortest::AwaitLogSince(qortest::NginxTlsAccessLog(), mark, "/" + path + " ");
        const size_t at = log.find("/" + path + " ");
        if (c.result == CURLE_PEER_FAILED_VERIFICATION) {
            EXPECT_EQ(std::string::npos, at) << log;
            EXPECT_EQ(0u, target.written);
            continue;
        }
        ASSERT_NE(std::string::npos, at) << log;
        if (c.result == 0) {
            EXPECT_EQ(kBody, ReadFileBytes(target.file.path));
            goodConnections.push_back(qortest::LogConnection(qortest::LogLineWith(log, "/" + path + " ")));
        }
    }
    // The trusted server's first two transfers went over one connection.
    ASSERT_EQ(3u, goodConnections.size());
    EXPECT_NE("", goodConnections[0]);
    EXPECT_EQ(goodConnections[0], goodConnections[1]);
}

// A session whose kept connection the server closed makes a new one (and may resume the TLS
// session on it): the certificate is checked there too, and the transfer goes through.
TEST_F(TlsTransferTest, ANewConnectionOfASessionIsCheckedAndGoesThrough) {
    qor::TransferSession session;
    qor::TransferOptions options;
    options.session = &session;
    const size_t mark = TlsLogMark();
    std::vector<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        paths.push_back(NextPath());
        RecordingTarget target(dir_ / L"idle.txt");
        EXPECT_EQ(0,
                  qor::HttpTransfer(qortest::TlsUrl(TlsServer::Good, "/idle-close/" + paths.back()).c_str(),
                                    &target, options))
            << i;
        EXPECT_EQ(kBody, ReadFileBytes(target.file.path)) << i;
        ::Sleep(i == 0 ? 2500 : 0);
    }
    const std::string log = qortest::AwaitLogSince(qortest::NginxTlsAccessLog(), mark, "/" + paths[2] + " ");
    const std::string first = qortest::LogConnection(qortest::LogLineWith(log, "/" + paths[0] + " "));
    const std::string second = qortest::LogConnection(qortest::LogLineWith(log, "/" + paths[1] + " "));
    const std::string third = qortest::LogConnection(qortest::LogLineWith(log, "/" + paths[2] + " "));
    EXPECT_NE(first, second) << log;
    EXPECT_EQ(second, third) << log;
}

// Through an HTTP proxy the TLS session runs inside a CONNECT tunnel to the server itself, and
// the check applies to that server's certificate.
TEST_F(TlsTransferTest, ThroughAnHttpProxyTheServerIsStillChecked) {
    ScratchKey key(kMemberKey);
    key.Dword(L"Proxy Mode", 2);
    key.Text(L"Proxy Host", L"127.0.0.1");
    key.Dword(L"Proxy Port", static_cast<DWORD>(qortest::ProxyPort()));
    struct Case {
        TlsServer server;
        int result;
    } cases[] = {{TlsServer::Good, 0}, {TlsServer::SelfSigned, CURLE_PEER_FAILED_VERIFICATION}};
    for (const Case& c : cases) {
        const std::string path = NextPath();
        const size_t proxyMark = qortest::ReadFileBytes(qortest::TinyproxyLog()).size(),
                     tlsMark = TlsLogMark();
        RecordingTarget target(dir_ / L"proxied.txt");
        EXPECT_EQ(c.result, qor::HttpTransfer(qortest::TlsUrl(c.server, path).c_str(), &target));
        const std::string proxyLog = qortest::ReadFileBytes(qortest::TinyproxyLog()).substr(proxyMark);
        const std::string port = std::to_string(qortest::TlsPort(c.server));
        EXPECT_NE(std::string::npos, proxyLog.find("CONNECT 127.0.0.1:" + port)) << proxyLog;
        const bool served = TlsLogSince(tlsMark).find("/" + path + " ") != std::string::npos;
        EXPECT_EQ(c.result == 0, served) << port;
        EXPECT_EQ(c.result == 0 ? std::string(kBody) : std::string(), ReadFileBytes(target.file.path))
            << port;
    }
}

}  // namespace qortest
