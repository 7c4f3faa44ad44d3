// The port-mapping thread against a scripted gateway behind the UPnP seam.
// The real discovery multicasts to the local network, so it is not run here.
#include <consensus/chainparams.h>
#include <net/localaddr.h>
#include <net/netbase.h>
#include <net/upnp.h>
#include <util/args.h>
#include <util/clientversion.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include "net_test_util.h"

namespace {

/** What the scripted gateway answers and what it was asked, shared with the test. */
struct GatewayScript {
    int found = 1;
    std::string lanAddress = "192.168.1.20";
    int externalResult = 0;
    std::string externalText = "81.2.69.160";
    int addResult = 0;
    int deleteResult = 0;

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;
    int discoverDelay = -1;
    int sessionsEnded = 0;

    void Record(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
        changed.notify_all();
    }
    bool WaitFor(const std::function<bool()>& done)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), done);
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

class ScriptedGateway : public CUPnPGateway
{
public:
    explicit ScriptedGateway(GatewayScript& script) : m_script(script) {}
    ~ScriptedGateway() override
    {
        std::lock_guard<std::mutex> lock(m_script.mutex);
        ++m_script.sessionsEnded;
        m_script.changed.notify_all();
    }
    int FindGateway(int delayMs, std::string& lanAddress) override
    {
        {
            std::lock_guard<std::mutex> lock(m_script.mutex);
            m_script.discoverDelay = delayMs;
        }
        m_script.Record("find");
        if (m_script.found != 0) lanAddress = m_script.lanAddress;
        return m_script.found;
    }
    int GetExternalIPAddress(std::string& out) override
    {
        m_script.Record("external");
        out = m_script.externalText;
        return m_script.externalResult;
    }
    int AddPortMapping(const std::string& ext, const std::string& in, const std::string& client,
                       const std::string& desc, const std::string& proto, const std::string& lease) override
    {
        m_script.Record("add " + ext + " " + in + " " + client + " [" + desc + "] " + proto + " " + lease);
        return m_script.addResult;
    }
    int DeletePortMapping(const std::string& ext, const std::string& proto) override
    {
        m_script.Record("delete " + ext + " " + proto);
        return m_script.deleteResult;
    }
    std::string ErrorText(int code) override { return code == 718 ? "ConflictInMappingEntry" : "UnknownError"; }

private:
    GatewayScript& m_script;
};

class UPnPTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SelectChainParams("regtest");
        g_argStore.OverrideArg("-port", "19444");
        ResetLocalAddresses();
        fDiscoverLocal = true;
        SetUPnPGatewayFactory([this] { return std::make_unique<ScriptedGateway>(m_script); });
    }
    void TearDown() override
    {
        SetUPnPPortMapping(false);
        SetUPnPGatewayFactory(nullptr);
        ResetLocalAddresses();
        fDiscoverLocal = true;
    }

    int LocalScore(const std::string& ip)
    {
        std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
        auto it = mapLocalAddresses.find(ParseNumericEndpoint(ip, 19444));
        return it == mapLocalAddresses.end() ? -1 : it->second.nAddressScore;
    }
    size_t LocalCount()
    {
        std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
        return mapLocalAddresses.size();
    }
    std::string AddCall() const
    {
        return "add 19444 19444 192.168.1.20 [Yeltcoin " + FullVersionString() + "] TCP 0";
    }

    GatewayScript m_script;
};

} // namespace

TEST_F(UPnPTest, NoUsableGatewayEndsTheThread)
{
    for (const int found : {0, 2}) {
        net_test::LogCapture log;
        m_script.found = found;
        m_script.calls.clear();
        m_script.sessionsEnded = 0;
        SetUPnPPortMapping(true);
        ASSERT_TRUE(m_script.WaitFor([&] { return m_script.sessionsEnded == 1; })) << found;
        SetUPnPPortMapping(false);
        EXPECT_EQ(m_script.Calls(), (std::vector<std::string>{"find"})) << found;
        EXPECT_EQ(m_script.discoverDelay, 2000);
        EXPECT_TRUE(log.Has("No valid UPnP IGDs found\n")) << found;
        EXPECT_TRUE(log.Has("upnp thread exit\n")) << found;
        EXPECT_EQ(LocalCount(), 0u);
    }
}

TEST_F(UPnPTest, MapsThePortAndDeletesTheMappingWhenStopped)
{
    net_test::LogCapture log;
    SetUPnPPortMapping(true);
    ASSERT_TRUE(m_script.WaitFor([&] { return m_script.calls.size() == 3; }));
    EXPECT_EQ(m_script.Calls(), (std::vector<std::string>{"find", "external", AddCall()}));
    EXPECT_EQ(LocalScore("81.2.69.160"), LOCAL_SCORE_UPNP);
    SetUPnPPortMapping(false);
    EXPECT_EQ(m_script.Calls().back(), "delete 19444 TCP");
    EXPECT_EQ(m_script.sessionsEnded, 1);
    const std::string text = log.Text();
    EXPECT_NE(text.find("UPnP: ExternalIPAddress = 81.2.69.160\n"), std::string::npos);
    EXPECT_NE(text.find("UPnP Port Mapping successful.\n"), std::string::npos);
    EXPECT_NE(text.find("UPNP_DeletePortMapping() returned: 0\n"), std::string::npos);
    EXPECT_NE(text.find("upnp thread interrupt\n"), std::string::npos);
    // Stopping again does nothing.
    SetUPnPPortMapping(false);
    EXPECT_EQ(m_script.Calls().size(), 4u);
}

TEST_F(UPnPTest, WithoutDiscoveryNoExternalAddressIsAsked)
{
    fDiscoverLocal = false;
    SetUPnPPortMapping(true);
    ASSERT_TRUE(m_script.WaitFor([&] { return m_script.calls.size() == 2; }));
    SetUPnPPortMapping(false);
    EXPECT_EQ(m_script.Calls(), (std::vector<std::string>{"find", AddCall(), "delete 19444 TCP"}));
    EXPECT_EQ(LocalCount(), 0u);
}

TEST_F(UPnPTest, ExternalAddressAnswers)
{
    struct Case {
        int result;
        std::string text;
        std::string logLine; // empty: no line about it
    };
    const std::vector<Case> cases = {
        {501, "81.2.69.160", "UPnP: GetExternalIPAddress() returned 501\n"},
        {0, "", "UPnP: GetExternalIPAddress failed.\n"},
        // A name is never looked up.
        {0, "localhost", ""},
        {0, "gateway.invalid", ""},
    };
    for (const Case& c : cases) {
        net_test::LogCapture log;
        m_script.externalResult = c.result;
        m_script.externalText = c.text;
        m_script.calls.clear();
        SetUPnPPortMapping(true);
        ASSERT_TRUE(m_script.WaitFor([&] { return m_script.calls.size() == 3; })) << c.text;
        SetUPnPPortMapping(false);
        EXPECT_EQ(LocalCount(), 0u) << c.text;
        if (!c.logLine.empty()) {
            EXPECT_TRUE(log.Has(c.logLine)) << c.text;
        }
        EXPECT_FALSE(log.Has("ExternalIPAddress =")) << c.text;
        // The mapping goes on in every case.
        EXPECT_EQ(m_script.Calls()[2], AddCall()) << c.text;
    }
}

TEST_F(UPnPTest, FailedMappingIsLoggedAndTheThreadStays)
{
    net_test::LogCapture log;
    m_script.addResult = 718;
    m_script.deleteResult = 714;
    SetUPnPPortMapping(true);
    ASSERT_TRUE(m_script.WaitFor([&] { return m_script.calls.size() == 3; }));
    EXPECT_EQ(m_script.sessionsEnded, 0);
    SetUPnPPortMapping(false);
    EXPECT_TRUE(log.Has("AddPortMapping(19444, 19444, 192.168.1.20) failed with code 718 (ConflictInMappingEntry)\n"));
    EXPECT_EQ(m_script.Calls().back(), "delete 19444 TCP");
    EXPECT_TRUE(log.Has("UPNP_DeletePortMapping() returned: 714\n"));
}

TEST_F(UPnPTest, EnablingAgainRemapsWithANewDiscovery)
{
    SetUPnPPortMapping(true);
    ASSERT_TRUE(m_script.WaitFor([&] { return m_script.calls.size() == 3; }));
    SetUPnPPortMapping(true);
    ASSERT_TRUE(m_script.WaitFor([&] { return m_script.calls.size() == 7; }));
    SetUPnPPortMapping(false);
    EXPECT_EQ(m_script.Calls(), (std::vector<std::string>{"find", "external", AddCall(), "delete 19444 TCP", "find",
                                                          "external", AddCall(), "delete 19444 TCP"}));
    EXPECT_EQ(m_script.sessionsEnded, 2);
}

namespace {

// Exit codes of the child that runs the real library in a network of its own.
constexpr int kChildPassed = 0;
constexpr int kChildNoNamespace = 77;

// In a fresh network namespace (only a loopback device, down) the real
// discovery finds nothing; the thread reports it and ends.
int RunAgainstNoGateway()
{
    if (::unshare(CLONE_NEWNET) != 0) return kChildNoNamespace;
    std::string lan = "unchanged";
    const int found = MakeMiniUPnPGateway()->FindGateway(200, lan);
    if (found != 0) return 1;
    if (lan != "unchanged" && !lan.empty()) return 2;

    SetUPnPGatewayFactory(nullptr);
    net_test::LogCapture log;
    SetUPnPPortMapping(true);
    bool ended = false;
    for (int i = 0; i < 1000 && !ended; ++i) {
        ended = log.Has("upnp thread exit\n");
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SetUPnPPortMapping(false);
    if (!ended) return 3;
    if (!log.Has("No valid UPnP IGDs found\n")) return 4;
    std::lock_guard<std::recursive_mutex> lock(cs_localAddresses);
    return mapLocalAddresses.empty() ? kChildPassed : 5;
}

} // namespace

TEST_F(UPnPTest, RealLibraryFindsNoGatewayInAnEmptyNetwork)
{
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) ::_exit(RunAgainstNoGateway());
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kChildNoNamespace) {
        GTEST_SKIP() << "cannot create a network namespace here (needs root or user namespaces)";
    }
    EXPECT_EQ(WEXITSTATUS(status), kChildPassed) << "step that failed in the child";
}
