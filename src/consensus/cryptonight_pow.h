// Connects the CryptoNight slow hash to the block header's proof-of-work
// hash (CBlockHeader::GetPoWHash routes CryptoNote major versions up to 11
// to it, with variant major - 6 and the header's height word).
//
// Thread-safety: may be called from any thread; start-up calls it once
// before headers are checked.
#ifndef YELT_CONSENSUS_CRYPTONIGHT_POW_H
#define YELT_CONSENSUS_CRYPTONIGHT_POW_H

/** Installs cryptonight_slow_hash as the header code's CryptoNight hook. */
void InstallCryptoNightPowHook();

#endif // YELT_CONSENSUS_CRYPTONIGHT_POW_H
