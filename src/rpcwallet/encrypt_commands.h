// The encryption and unlocking commands (encryptwallet, walletpassphrase,
// walletpassphrasechange, walletlock) and the relock timer that
// walletpassphrase leaves on the RPC timer service, one per wallet.
//
// The wallet's relock time (CWallet::nUnlockedUntil) is written here alone:
// now plus the timeout after an unlock, 0 whenever the wallet is locked by
// a command, by the timer or by a passphrase change that leaves it locked.
//
// Thread-safety: the commands run on RPC worker threads under cs_main and
// then the wallet's lock; walletpassphrase makes its timer after letting
// both go, since replacing a timer waits for one that is running. The
// timer's action runs on the timer service's thread, which serves the RPC
// connections too: it only tries the wallet's lock, and while someone holds
// it the action runs again a quarter of a second later, for as long as its
// timer is still scheduled (a stopped service cancels it for good). Each
// unlock is numbered, and a timer acts for its own unlock only. Once an
// unlock's time is up, every wallet call locks the wallet as it takes and
// as it lets go the wallet's lock (RelockIfDue), so a busy wallet is locked
// on time whatever the timer finds.
#ifndef YELT_RPCWALLET_ENCRYPT_COMMANDS_H
#define YELT_RPCWALLET_ENCRYPT_COMMANDS_H

#include <wallet/crypter.h>

#include <univalue.h>

#include <cstddef>
#include <cstdint>
#include <string>

class CWallet;
struct WalletCommandRows;

/** The longest passphrase: one locked-pool block holds it with its terminating NUL. */
static constexpr size_t MAX_PASSPHRASE_CHARS = 262143;
/** The longest unlock; larger timeouts are lowered to it. */
static constexpr int64_t MAX_UNLOCK_SECONDS = 100000000;

/**
 * A passphrase parameter in locked memory, read up to its first NUL. A
 * non-string is the JSON reader's plain error. With refuseNul (a passphrase
 * that is being set) a NUL anywhere is refused with -8, because the part
 * after it would silently not count; one longer than MAX_PASSPHRASE_CHARS
 * is refused with -8 before it is copied.
 */
SecurePassphrase ReadPassphraseParam(const UniValue& value, bool refuseNul);

/**
 * While the node stops after an encryption of this wallet by encryptwallet
 * failed, throws -16 with the reason: the wallet in memory no longer
 * matches its file, so no call may use it. Returns otherwise.
 */
void ThrowIfEncryptionFailed(const CWallet& wallet);

/**
 * Locks the wallet (relock time 0) when the time of its latest unlock by
 * walletpassphrase is up. The caller holds the wallet's lock: every wallet
 * command calls it as it takes and as it lets go of that lock.
 */
void RelockIfDue(CWallet& wallet);

/** "lockwallet(<wallet name>)": the name of the wallet's relock timer. */
std::string RelockTimerName(const CWallet& wallet);

/**
 * Tests: forgets every failed encryption, as a process that ends does. A
 * wallet made later may live where a destroyed one lived, and would be
 * taken for it.
 */
void TEST_ForgetFailedEncryptions();

/** The rows of encryptwallet, walletlock, walletpassphrasechange and walletpassphrase. */
WalletCommandRows EncryptionCommandRows();

#endif // YELT_RPCWALLET_ENCRYPT_COMMANDS_H
