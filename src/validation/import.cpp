/*
 * Scans a file byte by byte for framed blocks and hands each one it can decode to AcceptBlock, so
 * garbage or a damaged record costs only that stretch of the file. A block whose parent is not
 * indexed is not stored; during a reindex its disk position goes into a multimap keyed by the
 * parent's id. Once a later block has been handled, a queue walks that map and stores the waiting
 * children, then their children. cs_main is taken per block and released before the genesis
 * activation and the header-tip signal.
 */
#include <validation/import.h>

#include <consensus/validation.h>
#include <primitives/block.h>
#include <primitives/streams.h>
#include <storage/blockstore.h>
#include <util/logging.h>
#include <util/utiltime.h>
#include <util/version.h>
#include <validation/activation.h>
#include <validation/blockcheck.h>
#include <validation/chainstate.h>
#include <validation/fatal_error.h>
#include <validation/headers.h>

#include <boost/thread/thread.hpp>

#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

namespace {

/** Block files' children whose parent was not stored yet: parent id -> the child's position. */
std::multimap<uint256, CBlockDiskPos> g_blocksAwaitingParent;

} // namespace

void ClearBlocksAwaitingParent() { g_blocksAwaitingParent.clear(); }

bool LoadExternalBlockFile(const CChainParams& params, FILE* file, CBlockDiskPos* diskPos)
{
    const int64_t start = CurrentTimeMillis();
    const uint256& genesisId = params.GetConsensus().hashGenesisBlock;
    const MessageStartBytes& magic = params.MessageStart();
    int loaded = 0;
    try {
        // The rewind distance is the largest record plus its 8 bytes of framing (6000000 + 8), so
        // after a full-sized block fails to decode the scan can still step back to just behind the
        // start of its magic.
        CBufferedFile blkdat(file, IMPORT_BUFFER_BYTES, IMPORT_REWIND_BYTES, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        uint64_t rewind = 0;
        // Each pass restarts at rewind with the previous record's read limit lifted. Until a block
        // decodes, rewind is one byte past the magic candidate: for a magic at offset 1000 it is
        // 1001, the block begins at 1008, and with size 300 reading is limited to offset 1308.
        while (!blkdat.eof()) {
            boost::this_thread::interruption_point();
            (void)blkdat.SetPos(rewind);
            (void)blkdat.SetLimit();
            uint32_t size = 0;
            try {
                blkdat.FindByte(static_cast<char>(magic[0]));
                rewind = blkdat.GetPos() + 1;
                unsigned char start4[4];
                blkdat.ReadInto(reinterpret_cast<char*>(start4), sizeof(start4));
                if (std::memcmp(start4, magic.data(), sizeof(start4)) != 0) continue;
                blkdat >> size;
                // An implausible size means the four magic bytes were probably chance data, so the
                // search resumes one byte after their start instead of skipping the announced
                // length.
                if (size < MIN_IMPORT_RECORD_BYTES || size > MAX_IMPORT_RECORD_BYTES) continue;
            } catch (const std::exception&) {
                break; // the end of the file
            }
            try {
                const uint64_t blockPos = blkdat.GetPos();
                if (diskPos != nullptr) diskPos->nPos = static_cast<uint32_t>(blockPos);
                (void)blkdat.SetLimit(blockPos + size);
                auto pblock = std::make_shared<CBlock>();
                blkdat >> *pblock;
                // From here on the next pass starts behind this block, even if storing it throws
                // or it has to wait for its parent.
                rewind = blkdat.GetPos();

                const uint256 hash = pblock->GetHash();
                {
                    std::lock_guard<std::recursive_mutex> lock(cs_main);
                    // Genesis is exempt because it has no parent to look up.
                    if (hash != genesisId && LookupBlockIndex(pblock->hashPrevBlock) == nullptr) {
                        LogCategoryMessage(LogCategory::Reindex, "%s: Out of order block %s, parent %s not known\n",
                                           "LoadExternalBlockFile", hash.HexText(), pblock->hashPrevBlock.HexText());
                        // The map keeps a copy of the position, since diskPos is overwritten for
                        // the next record. Without a block file position the block cannot be read
                        // back later, so it is dropped.
                        if (diskPos != nullptr) g_blocksAwaitingParent.emplace(pblock->hashPrevBlock, *diskPos);
                        continue;
                    }
                    CBlockIndex* known = LookupBlockIndex(hash);
                    // An entry known only by its header still needs its block stored, hence the
                    // test for data as well as for the entry.
                    if (known == nullptr || !(known->nStatus & BLOCK_HAVE_DATA)) {
                        CValidationState state;
                        if (AcceptBlock(g_chainstate, pblock, state, params, nullptr, true, diskPos, nullptr)) {
                            ++loaded;
                        }
                        // Only a system error ends the import; a block that is merely invalid is
                        // passed over.
                        if (state.IsError()) break;
                    } else if (hash != genesisId && known->nHeight % 1000 == 0) {
                        LogCategoryMessage(LogCategory::Reindex, "Block Import: already had block %s at height %d\n",
                                           hash.HexText(), known->nHeight);
                    }
                }

                if (hash == genesisId) {
                    CValidationState state;
                    if (!ActivateBestChain(state, params)) break;
                }
                NotifyHeaderTipChange();

                // Breadth-first walk over waiting descendants. If a file holds C, B, A with A the
                // parent of B and B of C, then storing A releases B, whose id is queued and
                // releases C in turn.
                std::deque<uint256> queue{hash};
                while (!queue.empty()) {
                    const uint256 head = queue.front();
                    queue.pop_front();
                    auto range = g_blocksAwaitingParent.equal_range(head);
                    while (range.first != range.second) {
                        auto it = range.first;
                        auto child = std::make_shared<CBlock>();
                        if (ReadBlockFromDisk(*child, it->second, params.GetConsensus())) {
                            LogCategoryMessage(LogCategory::Reindex, "%s: Processing out of order child %s of %s\n",
                                               "LoadExternalBlockFile", child->GetHash().HexText(), head.HexText());
                            std::lock_guard<std::recursive_mutex> lock(cs_main);
                            CValidationState dummy;
                            if (AcceptBlock(g_chainstate, child, dummy, params, nullptr, true, &it->second,
                                            nullptr)) {
                                ++loaded;
                                queue.push_back(child->GetHash());
                            }
                        }
                        // The iterator advances before the erase, which invalidates only the
                        // erased element. The child leaves the map even if it could not be read or
                        // accepted, so it is tried once.
                        range.first++;
                        g_blocksAwaitingParent.erase(it);
                        NotifyHeaderTipChange();
                    }
                }
            } catch (const std::exception& e) {
                // Logged and survived: the loop carries on from rewind.
                LogMessage("%s: Deserialize or I/O error - %s\n", "LoadExternalBlockFile", e.what());
            }
        }
    } catch (const boost::thread_interrupted&) {
        throw;
    } catch (const std::runtime_error& e) {
        // Reached by runtime errors raised outside the two inner handlers, such as those from
        // setting up the buffer.
        AbortOnFatalError(std::string("System error: ") + e.what());
    }
    if (loaded > 0) {
        LogMessage("Loaded %i blocks from external file in %dms\n", loaded, CurrentTimeMillis() - start);
    }
    // A file whose blocks were all stored already also gives false.
    return loaded > 0;
}
