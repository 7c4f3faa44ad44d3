#include <node/setup.h>

#include <compat/files.h>
#include <crypto/sha256.h>
#include <script/key.h>
#include <script/pubkey.h>
#include <util/args.h>
#include <util/datadir.h>
#include <util/logging.h>
#include <util/random.h>
#include <util/sanity.h>
#include <util/strformat.h>
#include <util/ui_interface.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

namespace {

const char* const PRODUCT_NAME = "Yeltcoin Core";

// The reference start-up holds on the shared verification context; given
// back at exit when shutdown did not.
struct VerifyContextHandle {
    bool held = false;
    ~VerifyContextHandle()
    {
        if (held) ReleaseSecp256k1VerifyContext();
    }
};
VerifyContextHandle g_verifyContextHandle;

} // namespace

void ReleaseVerifyContextHandle()
{
    if (!g_verifyContextHandle.held) return;
    g_verifyContextHandle.held = false;
    ReleaseSecp256k1VerifyContext();
}

bool SetupProcessBasics()
{
    // No execution-policy call or console-control handler here: the system
    // keeps data pages non-executable, and signals reach shutdown elsewhere.
    if (!InitSocketLibrary()) return ShowInitError("Initializing networking failed");
    std::set_new_handler(HandleOutOfMemory);
    return true;
}

void HandleOutOfMemory()
{
    // A second failure while logging must end the process at once.
    std::set_new_handler(std::terminate);
    DebugLogWrite("Error: Out of memory. Terminating.\n");
    std::abort();
}

bool CheckCryptoSanity()
{
    if (!CheckEllipticCurveSanity())
        return ShowInitError("Elliptic curve cryptography sanity check failure. Aborting.");
    if (!CheckBasicRuntime() || !CheckStandardLibrary()) return false;
    if (!CheckOsRandomness()) return ShowInitError("OS cryptographic RNG sanity check failure. Aborting.");
    return true;
}

bool RunStartupSanityChecks()
{
    LogMessage("Using the '%s' SHA256 implementation\n", SelectSha256Implementation());
    DetectRdRand();
    // A context left from an earlier run in this process is replaced.
    ReleaseSigningContext();
    CreateSigningContext();
    AcquireSecp256k1VerifyContext();
    if (g_verifyContextHandle.held) ReleaseSecp256k1VerifyContext();
    g_verifyContextHandle.held = true;

    if (!CheckCryptoSanity())
        return ShowInitError(FormatStringS(TranslateString("Initialization sanity check failed. %s is shutting down."),
                                           TranslateString(PRODUCT_NAME)));
    // Only probed here; AcquireDataDirLock takes the lock that stays.
    return LockDataDir(true);
}

bool LockDataDir(bool probeOnly)
{
    boost::filesystem::path dir;
    if (!NetworkDataDirectory(dir)) return false;
    std::string failure;
    if (!AcquireDirectoryLock(dir, ".lock", probeOnly, &failure)) {
        // A directory that refuses the lock file is not a second instance.
        if (!failure.empty()) return ShowInitError(failure);
        return ShowInitError(
            FormatStringS(TranslateString("Cannot obtain a lock on data directory %s. %s is probably already running."),
                          dir.string(), TranslateString(PRODUCT_NAME)));
    }
    return true;
}

namespace {

// The system's words for a failure are English whatever the user's
// language: the usual reasons in the node's own, translated words.
std::string DirectoryFailure(const boost::system::error_code& code)
{
    if (code.category() == boost::system::system_category() || code.category() == boost::system::generic_category()) {
        switch (code.value()) {
        case EEXIST:
        case ENOTDIR:
            return TranslateString("a file that is not a directory stands in its way");
        case EACCES:
        case EPERM:
            return TranslateString("permission denied");
        case ENOSPC:
        case EDQUOT:
            return TranslateString("the disk is full");
        case EROFS:
            return TranslateString("the file system is read-only");
        default:
            break;
        }
    }
    return code.message();
}

} // namespace

std::string DataDirectoryFailureText(const boost::filesystem::filesystem_error& error)
{
    return FormatStringS(TranslateString("Cannot create data directory %s: %s"), error.path1().string(),
                         DirectoryFailure(error.code()));
}

bool NetworkDataDirectory(boost::filesystem::path& dir)
{
    try {
        dir = DataDirectory(true);
    } catch (const boost::filesystem::filesystem_error& e) {
        return ShowInitError(DataDirectoryFailureText(e));
    }
    return true;
}

void ApplyFileCreationMask()
{
    compat::SetPrivateFileCreation(!g_argStore.GetFlagArg("-sysperms", false));
}

bool AcquireDataDirLock() { return LockDataDir(false); }

std::string FormatResolveError(const std::string& option, const std::string& address)
{
    return FormatStringS(TranslateString("Cannot resolve -%s address: '%s'"), option, address);
}
