// Helpers shared by the unit tests: published vectors, hex, temporary folders.
#ifndef YELT_TESTS_COMMON_TEST_UTIL_H
#define YELT_TESTS_COMMON_TEST_UTIL_H

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <univalue.h>

namespace yelt_test {

// Full path of a file under tests/data.
std::string DataPath(const std::string& name);

// Reads a file under tests/data as text; fails the current test if missing.
std::string ReadDataFile(const std::string& name);

// Parses a JSON file under tests/data (the published vectors).
UniValue ReadJsonData(const std::string& name);

// Plain hex decoder for test inputs, independent of the code under test.
// Throws std::invalid_argument on odd length or a non-hex digit.
std::vector<uint8_t> FromHex(const std::string& hex);
std::string ToHex(const uint8_t* data, size_t len);
inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

// A fresh directory below the system temporary folder, removed with its
// contents when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

// Seed for randomised tests: GoogleTest's --gtest_random_seed when given,
// otherwise a fixed value; printed so a failure can be repeated.
uint32_t RandomSeed();

// A loopback TCP port that was free a moment ago (the system's choice).
uint16_t FreePort();

// Polls cond every 10 ms for up to 10 s; whether it came true. Tests never
// wait for time-outs of minutes.
bool WaitFor(const std::function<bool()>& cond);

// How often what stands in text (log lines counted in a captured log).
size_t CountOf(const std::string& text, const std::string& what);

// A clock for the wallet's passphrase calibration (TEST_SetCalibrationClock)
// by which every timed key derivation seems to take 100 ms, so the round
// count stays at its floor and encrypting a test wallet is quick.
int64_t FloorRoundsClock();

} // namespace yelt_test

#endif
