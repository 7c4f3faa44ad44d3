// The fuzz harnesses: one per reader of outside input (peer payloads, text
// from users and RPC clients, CryptoNote blobs from miners, records read
// back from disk).
//
// A harness takes any bytes and hands them to its reader. It must never
// crash, read out of bounds or allocate without a bound (scripts/fuzz.sh
// runs it under ASan, UBSan and libFuzzer's memory limits), and it checks
// with FUZZ_CHECK (fuzz_util.h) what must hold for input the reader
// accepts, most often that writing the value back gives the bytes read.
// A failed check aborts, so libFuzzer reports the input; in the corpus
// replay test the abort fails the test binary. Harnesses always return 0.
//
// Each harness is a plain function, so that it is built twice: into its own
// libFuzzer executable fuzz_<name> (YELT_BUILD_FUZZ, clang) and into the
// replay test yelt_fuzz_tests, which feeds it every file of
// fuzz/corpus/<name>/ in the ordinary build.
//
// Adding a harness: a line below (fuzz/CMakeLists.txt reads the names from
// it), a file fuzz/<name>.cpp and seed inputs in fuzz/corpus/<name>/.
#ifndef YELT_FUZZ_FUZZ_TARGETS_H
#define YELT_FUZZ_FUZZ_TARGETS_H

#include <cstddef>
#include <cstdint>

// One line per harness: its name, then its function; every line ends in a
// backslash, so a new one goes just above the closing comment.
#define YELT_FUZZ_TARGETS(X)                      \
    X(transaction, FuzzTransaction)               \
    X(block_header, FuzzBlockHeader)              \
    X(block, FuzzBlock)                           \
    X(block_locator, FuzzBlockLocator)            \
    X(compact_block, FuzzCompactBlock)            \
    X(peer_payloads, FuzzPeerPayloads)            \
    X(hex_text, FuzzHexText)                      \
    X(number_text, FuzzNumberText)                \
    X(script_text, FuzzScriptText)                \
    X(core_hex, FuzzCoreHex)                      \
    X(base58, FuzzBase58)                         \
    X(bech32, FuzzBech32)                         \
    X(address_text, FuzzAddressText)              \
    X(cn_address, FuzzCnAddress)                  \
    X(cn_tx_blob, FuzzCnTxBlob)                   \
    X(cn_block_blob, FuzzCnBlockBlob)             \
    X(cn_tx_extra, FuzzCnTxExtra)                 \
    X(script_eval, FuzzScriptEval)                \
    X(script_verify, FuzzScriptVerify)            \
    X(pubkey, FuzzPubKey)                         \
    X(signature, FuzzSignature)                   \
    X(extended_key, FuzzExtendedKey)              \
    X(block_index_record, FuzzBlockIndexRecord)   \
    X(leveldb_records, FuzzLevelDbRecords)        \
    X(record_codecs, FuzzRecordCodecs)            \
    X(compressed_script, FuzzCompressedScript)    \
    X(config_file, FuzzConfigFile)                \
    X(coins_stored, FuzzStoredCoin)               \
    X(storage_records, FuzzStorageRecords)        \
    X(net_addrman_file, FuzzNetAddrManFile)       \
    X(net_bloom_load, FuzzNetBloomLoad)           \
    X(net_inventory, FuzzNetInventory)            \
    X(net_message_header, FuzzNetMessageHeader)   \
    X(net_peer_address, FuzzNetPeerAddress)       \
    X(net_socks5_reply, FuzzNetSocks5Reply)       \
    X(rpc_argcheck, FuzzRpcArgCheck)              \
    X(rpc_http, FuzzRpcHttp)                      \
    X(rpc_jsonrpc, FuzzRpcJsonRpc)                \
    X(connman_banlist, FuzzConnmanBanList)        \
    X(connman_framing, FuzzConnmanFraming)        \
    X(torcontrol_reply, FuzzTorcontrolReply)      \
    X(fee_estimates_file, FuzzFeeEstimatesFile)   \
    X(header_batch, FuzzHeaderBatch)              \
    X(rpc_submitblock, FuzzRpcSubmitblock)        \
    X(merkle_block, FuzzMerkleBlock)              \
    X(rpc_client_convert, FuzzRpcClientConvert)   \
    X(rest_request, FuzzRestRequest)              \
    X(get_block_txn, FuzzGetBlockTxn)             \
    X(block_txn, FuzzBlockTxn)                    \
    X(filter_add, FuzzFilterAdd)                  \
    X(rpc_rawtx, FuzzRpcRawTx)                    \
    X(txoutproof, FuzzTxOutProof)                 \
    X(peer_messages, FuzzPeerMessages)            \
    X(block_import, FuzzBlockImport)              \
    X(mempool_file, FuzzMempoolFile)              \
    X(restore_progress, FuzzRestoreProgress)      \
    X(text_pattern, FuzzTextPattern)              \
    X(byte_text, FuzzByteText)                    \
    X(wallet_records, FuzzWalletRecords)          \
    X(wallet_salvage_dump, FuzzWalletSalvageDump) \
    X(payment_uri, FuzzPaymentUri)                \
    X(gui_amount, FuzzGuiAmount)                  \
    X(wallet_options, FuzzWalletOptions)          \
    X(wallet_load, FuzzWalletLoad)                \
    X(wallet_tx_tracking, FuzzWalletTxTracking)   \
    X(rpcwallet_kv_args, FuzzRpcWalletKvArgs)     \
    X(rpcwallet_fund_args, FuzzRpcWalletFundArgs) \
    X(console_line, FuzzConsoleLine)              \
    X(payment_request, FuzzPaymentRequest)        \
    X(payment_handoff, FuzzPaymentHandoff)        \
    X(rpcwallet_args, FuzzRpcWalletArgs)          \
    X(wallet_dump_file, FuzzWalletDumpFile)       \
    X(kv_bookmarks, FuzzKvBookmarks)              \
    X(receive_request_record, FuzzReceiveRequestRecord) \
    X(rpcwallet_send_args, FuzzRpcWalletSendArgs)         \
    X(rpcwallet_lock_outputs, FuzzRpcWalletLockOutputs)   \
    X(rpcwallet_multisig_keys, FuzzRpcWalletMultisigKeys) \
    X(rpcwallet_import_requests, FuzzRpcWalletImportRequests) \
    X(gui_settings, FuzzGuiSettings)              \
    X(gui_command_line, FuzzGuiCommandLine)       \
    X(rpcwallet_feebump_args, FuzzRpcWalletFeeBumpArgs) \
    X(http_head, FuzzHttpHead)                    \
    X(wallet_fileids, FuzzWalletFileIds)          \
    X(json_value_bound, FuzzJsonValueBound)       \
    X(http_chunked_body, FuzzHttpChunkedBody)     \
    X(wallet_cleanend, FuzzWalletCleanEnd)        \
    X(wallet_leaf_page, FuzzWalletLeafPage)       \
    X(wallet_page_header, FuzzWalletPageHeader)   \
    X(wallet_freed_plain_keys, FuzzWalletFreedPlainKeys) \
    X(wallet_live_records, FuzzWalletLiveRecords) \
    X(wallet_page_kinds, FuzzWalletPageKinds)     \
    /* new harnesses above this line */

#define YELT_FUZZ_DECLARE(name, function) int function(const uint8_t* data, size_t size);
YELT_FUZZ_TARGETS(YELT_FUZZ_DECLARE)
#undef YELT_FUZZ_DECLARE

/**
 * What start-up would have done before any reader runs: the key contexts,
 * the public-key decompressor of the coin records, the processor probe of
 * the strong generator. Idempotent; every harness calls it first.
 */
void FuzzInitialize();

#endif // YELT_FUZZ_FUZZ_TARGETS_H
