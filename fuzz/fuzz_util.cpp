/*
 * Holds the shared parts of the harnesses: the abort behind FUZZ_CHECK, the filter on what
 * argument readers throw, the temporary data directory and the one-time start-up. The directory
 * and the start-up are built on first use and kept for the whole process, so repeated calls are
 * cheap.
 */
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <consensus/chainparams.h>
#include <primitives/compressor.h>
#include <util/chainparamsbase.h>
#include <util/logging.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/random.h>

#include <boost/filesystem.hpp>
#include <univalue.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

namespace yelt_fuzz {

void CheckFailed(const char* expr, const char* file, int line)
{
    std::fprintf(stderr, "fuzz check failed: %s at %s:%d\n", expr, file, line);
    std::fflush(stderr);
    std::abort();
}

void ExpectOnlyCodes(const std::function<void()>& read, std::initializer_list<int> codes, bool plainErrors)
{
    try {
        read();
    } catch (const UniValue& error) {
        // An error without an integer code makes get_int throw from inside this handler; the
        // handler below does not catch that, so it leaves the function.
        const int code = error["code"].get_int();
        FUZZ_CHECK(std::find(codes.begin(), codes.end(), code) != codes.end());
        FUZZ_CHECK(!error["message"].get_str().empty());
    } catch (const std::runtime_error&) {
        if (!plainErrors) throw;
    }
}

const std::string& FuzzDataDirectory()
{
    static const std::string* dir = [] {
        // The process id keeps fuzzers running side by side out of each other's folders.
        const boost::filesystem::path path = boost::filesystem::temp_directory_path() /
                                             ("yelt-fuzz-datadir-" + std::to_string(static_cast<long>(getpid())));
        boost::filesystem::create_directories(path);
        const std::string arg = "-datadir=" + path.string();
        const char* argv[] = {"yelt-fuzz", arg.c_str()};
        g_argStore.ParseCommandLine(2, argv);
        ClearDataDirectoryCache();
        std::atexit([] {
            boost::system::error_code ec;
            // The error_code overload keeps a failed removal from throwing during exit.
            boost::filesystem::remove_all(FuzzDataDirectory(), ec);
        });
        // The string is never freed, so the exit handler and static destructors can still read it.
        return new std::string(path.string());
    }();
    return *dir;
}

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, which a plain char above 127
    // may be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace yelt_fuzz

void FuzzInitialize()
{
    static std::once_flag once;
    std::call_once(once, [] {
        DetectRdRand();
        CreateSigningContext();
        AcquireSecp256k1VerifyContext();
        SetPubKeyDecompressor(DecompressPubKeyPoint);
        // Runs only on the first call, so a harness that selects regtest afterwards keeps it.
        SelectChainParams(CHAIN_NAME_MAIN);
        // Readers log what they refuse; millions of runs must not pile the
        // lines up in the memory kept for a log file that never opens.
        g_logToFile = false;
        g_logToConsole = false;
    });
}
