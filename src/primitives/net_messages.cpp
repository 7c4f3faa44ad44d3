/*
 * Builds peer messages by handing the maker a command and its values, which are serialised in
 * argument order, so that order and the arguments' C++ types fix the payload layout. Builders that
 * take flags pass them first, which selects the Make overload that ors them into the stream
 * version; the others go out with flags 0.
 */
#include <primitives/net_messages.h>

#include <compat/assertions.h>
#include <primitives/block.h>
#include <primitives/block_encodings.h>

COutgoingNetMessage MakeGetHeadersMessage(const CNetMessageMaker& maker, const CBlockLocator& locator,
                                          const uint256& hashStop)
{
    return maker.Make("getheaders", locator, hashStop);
}

COutgoingNetMessage MakeGetHeadersMessageAlt(const CNetMessageMaker& maker, const std::vector<uint256>& locatorHashes,
                                             const uint256& hashStop)
{
    // The cast pins the version to four bytes, and the vector writes its own count before the
    // hashes.
    return maker.Make("getheaders", static_cast<int32_t>(maker.GetVersion()), locatorHashes, hashStop);
}

COutgoingNetMessage MakeGetBlockTxnMessage(const CNetMessageMaker& maker, const GetBlockTxnRequest& request)
{
    return maker.Make("getblocktxn", request);
}

COutgoingNetMessage MakeCompactBlockMessage(const CNetMessageMaker& maker, int flags,
                                            const CBlockHeaderAndShortTxIDs& compactBlock)
{
    return maker.Make(flags, "cmpctblock", compactBlock);
}

COutgoingNetMessage MakeCompactBlockMessageAlt(const CNetMessageMaker& maker, int flags,
                                               const std::shared_ptr<const CBlockHeaderAndShortTxIDs>& compactBlock)
{
    // The payload is written from the object pointed to, so a null pointer leaves nothing to
    // serialise.
    assert(compactBlock != nullptr);
    return maker.Make(flags, "cmpctblock", *compactBlock);
}

COutgoingNetMessage MakeBlockMessage(const CNetMessageMaker& maker, int flags, const CBlock& block)
{
    return maker.Make(flags, "block", block);
}

COutgoingNetMessage MakeRejectMessage(const CNetMessageMaker& maker, const std::string& rejectedCommand,
                                      unsigned char code, const std::string& reason)
{
    // The code must stay an unsigned char: a wider integer would take more than one byte and shift
    // the reason after it.
    return maker.Make("reject", rejectedCommand, code, reason);
}

COutgoingNetMessage MakeRejectMessageAlt(const CNetMessageMaker& maker, const std::string& rejectedCommand,
                                         unsigned char code, const std::string& reason, const uint256& hash)
{
    return maker.Make("reject", rejectedCommand, code, reason, hash);
}

COutgoingNetMessage MakeHeadersMessage(const CNetMessageMaker& maker, const std::vector<CBlock>& headers)
{
    // Elements are serialised as whole blocks, so an empty transaction list supplies the 0x00
    // after each header. Blocks that still hold transactions would send them too.
    return maker.Make("headers", headers);
}

COutgoingNetMessage MakeSendCmpctMessage(const CNetMessageMaker& maker, bool announce, uint64_t compactVersion)
{
    // The bool takes one byte and the uint64_t eight, for a payload of nine bytes.
    return maker.Make("sendcmpct", announce, compactVersion);
}

COutgoingNetMessage MakeFeeFilterMessage(const CNetMessageMaker& maker, CAmount feeRate)
{
    return maker.Make("feefilter", feeRate);
}

COutgoingNetMessage MakePingMessage(const CNetMessageMaker& maker, std::string command, uint64_t nonce)
{
    return maker.Make(std::move(command), nonce);
}
