/*
 * Reads and decodes test data, and supplies temporary folders, ports, seeds and a fake clock.
 * ReadJsonData goes through ReadDataFile and that through DataPath, so one compile-time folder
 * decides where the data comes from. Missing files and bad JSON are recorded as test failures
 * without stopping the caller, whereas bad hex and a temporary folder that cannot be made throw.
 */
#include "common/test_util.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace yelt_test {

std::string DataPath(const std::string& name)
{
    return std::string(YELT_TEST_DATA_DIR) + "/" + name;
}

std::string ReadDataFile(const std::string& name)
{
    std::ifstream in(DataPath(name), std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "missing test data file " << DataPath(name);
        return {};
    }
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

UniValue ReadJsonData(const std::string& name)
{
    UniValue v;
    if (!v.read(ReadDataFile(name))) {
        ADD_FAILURE() << "test data file " << name << " is not valid JSON";
    }
    return v;
}

static int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<uint8_t> FromHex(const std::string& hex)
{
    if (hex.size() % 2 != 0) throw std::invalid_argument("odd hex length");
    std::vector<uint8_t> out;
    out.reserve(hex.size() / 2);
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) throw std::invalid_argument("bad hex digit");
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return out;
}

std::string ToHex(const uint8_t* data, size_t len)
{
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(len * 2);
    for (size_t i = 0; i < len; ++i) {
        s.push_back(digits[data[i] >> 4]);
        s.push_back(digits[data[i] & 15]);
    }
    return s;
}

TempDir::TempDir()
{
    std::string tmpl = (std::filesystem::temp_directory_path() / "yelt_test_XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in tmpl itself, so tmpl holds the real path
    // afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    m_path = tmpl;
}

TempDir::~TempDir()
{
    // With an error code, a failed removal is ignored instead of throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

uint32_t RandomSeed()
{
    uint32_t seed = static_cast<uint32_t>(::testing::GTEST_FLAG(random_seed));
    if (seed == 0) seed = 0x5eed1e17;
    std::cout << "random seed = " << seed << std::endl;
    return seed;
}

uint16_t FreePort()
{
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 from the zero initialisation, which lets the system choose one;
    // getsockname then reads it back.
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof(a)), 0);
    socklen_t len = sizeof(a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}

bool WaitFor(const std::function<bool()>& cond)
{
    for (int i = 0; i < 1000; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // One last look, so a condition that came true during the final sleep still counts.
    return cond();
}

int64_t FloorRoundsClock()
{
    // Read twice per derivation: before and after.
    static int64_t now = 0;
    static bool started = false;
    // Only every second call advances the clock: calls return 0, 100, 100, 200, so each
    // before-and-after pair is 100 apart.
    if (started) now += 100;
    started = !started;
    return now;
}

size_t CountOf(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace yelt_test
