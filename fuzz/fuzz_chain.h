// A regtest chain state for the harnesses that need one when run on their
// own (outside the corpus replay test, which brings its own).
#ifndef YELT_FUZZ_FUZZ_CHAIN_H
#define YELT_FUZZ_FUZZ_CHAIN_H

#include <string>

namespace yelt_fuzz {

/**
 * Selects regtest, points the data directory at a fresh temporary folder
 * named from dirPrefix, installs a cheap stand-in for the CryptoNight hash,
 * starts delivering validation notifications on a thread of its own and
 * loads the genesis block into in-memory databases. Aborts on failure.
 * The chain state is unloaded at exit. Call once per process.
 */
void StandaloneChainSetUp(const std::string& dirPrefix);

} // namespace yelt_fuzz

#endif // YELT_FUZZ_FUZZ_CHAIN_H
