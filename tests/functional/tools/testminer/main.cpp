// A tiny miner for the functional tests: takes a CryptoNote template blob
// (hex) from getblocktemplate and prints a blob to submit.
//
//   yelt_testminer solve HEX     the blob with a nonce whose proof of work
//                                meets the carried block's target
//   yelt_testminer miss HEX      the blob with a nonce whose proof of work
//                                misses it
//   yelt_testminer bumptime HEX  the blob with the carried block's time
//                                raised by one second (the blob's previous
//                                id left alone)
//
// Regtest parameters and the real CryptoNight proof of work. Exit code 0
// with the blob on standard output, 1 with the reason on standard error.
#include <cn_utils/cryptonote_basic/block_blob.h>
#include <cn_utils/cryptonote_basic/cryptonote_basic.h>
#include <cn_utils/cryptonote_basic/cryptonote_format_utils.h>
#include <cn_utils/cryptonote_basic/tx_extra.h>
#include <consensus/chainparams.h>
#include <consensus/cryptonight_pow.h>
#include <consensus/pow.h>
#include <consensus/randomx_service.h>
#include <primitives/block.h>
#include <rpcnode/mining.h>
#include <util/strencodings.h>

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

int Fail(const std::string& why)
{
    std::cerr << "testminer: " << why << "\n";
    return 1;
}

std::string Hex(const std::string& bytes) { return HexEncode(bytes.begin(), bytes.end()); }

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return Fail("usage: yelt_testminer solve|miss|bumptime HEX");
    const std::string mode = argv[1];
    const std::optional<std::vector<unsigned char>> bytes = TryDecodeHexString(argv[2]);
    if (!bytes) return Fail("the blob is not hex");

    SelectChainParams("regtest");
    InstallCryptoNightPowHook();
    InstallRandomXPowHook();
    const Consensus::Params& consensus = GetGlobalChainParams().GetConsensus();

    cryptonote::block cn;
    if (!cryptonote::parse_and_validate_block_from_blob(std::string(bytes->begin(), bytes->end()), cn)) {
        return Fail("not a CryptoNote block blob");
    }

    if (mode == "bumptime") {
        cryptonote::blobdata carried;
        if (!GetYeltBlockFromExtra(cn.miner_tx.extra, carried) || carried.size() < 72) {
            return Fail("no node block in the miner transaction");
        }
        uint32_t time = 0;
        for (int i = 0; i < 4; ++i) time |= static_cast<uint32_t>(static_cast<unsigned char>(carried[68 + i])) << (8 * i);
        ++time;
        for (int i = 0; i < 4; ++i) carried[68 + i] = static_cast<char>(time >> (8 * i));
        if (!cryptonote::remove_field_from_tx_extra(cn.miner_tx.extra, typeid(cryptonote::tx_extra_yelt_block))) {
            return Fail("the extra does not parse");
        }
        cryptonote::tx_extra_yelt_block field;
        field.blob = carried;
        if (!cryptonote::append_yelt_block_to_extra(cn.miner_tx.extra, field)) return Fail("cannot rewrite the extra");
        cn.miner_tx.invalidate_hashes();
        cn.invalidate_hashes();
        std::cout << Hex(CryptoNoteBlockBlob(cn)) << "\n";
        return 0;
    }
    if (mode != "solve" && mode != "miss") return Fail("unknown mode " + mode);
    const bool wantMeet = mode == "solve";

    for (uint32_t nonce = 0; nonce < (1u << 20); ++nonce) {
        cn.nonce = nonce;
        cn.invalidate_hashes();
        const std::string candidate = Hex(CryptoNoteBlockBlob(cn));
        CBlock block;
        const SubmittedBlockRead read = ReadSubmittedBlock(candidate, block);
        if (read.code != 0) return Fail(read.message);
        if (HashMeetsTarget(block.GetPoWHash(), block.nBits, consensus) == wantMeet) {
            std::cout << candidate << "\n";
            return 0;
        }
    }
    return Fail("no nonce found");
}
