#include <consensus/chain.h>

#include <compat/assertions.h>
#include <util/strformat.h>

#include <algorithm>
#include <limits>

std::string CBlockDiskPos::ToString() const { return FormatString("CBlockDiskPos(nFile=%i, nPos=%i)", nFile, nPos); }

namespace {

int ClearLowestBit(int n) { return n & (n - 1); }

} // namespace

int SkipHeightFor(int height)
{
    if (height < 2) return 0;
    // Odd heights jump further back than even ones, so that walks mixing
    // both kinds reach any target in O(log n) steps.
    return (height & 1) ? ClearLowestBit(ClearLowestBit(height - 1)) + 1 : ClearLowestBit(height);
}

CBlockIndex::CBlockIndex(const CBlockHeader& header)
    : nVersion(header.nVersion), hashMerkleRoot(header.hashMerkleRoot), nTime(header.nTime), nBits(header.nBits),
      nNonce(header.nNonce), hashOVC(header.hashOVC), cnHeader(header.cnHeader)
{
}

const uint256& CBlockIndex::GetBlockHash() const
{
    assert(phashBlock != nullptr);
    return *phashBlock;
}

CBlockHeader CBlockIndex::BuildHeader() const
{
    CBlockHeader header;
    header.nVersion = nVersion;
    if (pprev) header.hashPrevBlock = pprev->GetBlockHash();
    header.hashMerkleRoot = hashMerkleRoot;
    header.nTime = nTime;
    header.nBits = nBits;
    header.nNonce = nNonce;
    header.hashOVC = hashOVC;
    header.cnHeader = cnHeader;
    return header;
}

int64_t CBlockIndex::MedianPastTime() const
{
    constexpr int SPAN = 11;
    int64_t times[SPAN];
    int count = 0;
    for (const CBlockIndex* p = this; p != nullptr && count < SPAN; p = p->pprev) times[count++] = p->GetBlockTime();
    std::sort(times, times + count);
    return times[count / 2];
}

bool CBlockIndex::IsValidUpTo(uint32_t nUpTo) const
{
    assert(!(nUpTo & ~BLOCK_VALID_MASK)); // a level, not a flag
    if (nStatus & BLOCK_FAILED_MASK) return false;
    return (nStatus & BLOCK_VALID_MASK) >= nUpTo;
}

bool CBlockIndex::RaiseValidityTo(uint32_t nUpTo)
{
    assert(!(nUpTo & ~BLOCK_VALID_MASK));
    if (nStatus & BLOCK_FAILED_MASK) return false;
    if ((nStatus & BLOCK_VALID_MASK) < nUpTo) {
        nStatus = (nStatus & ~static_cast<uint32_t>(BLOCK_VALID_MASK)) | nUpTo;
        return true;
    }
    return false;
}

CBlockDiskPos CBlockIndex::DataPosition() const
{
    if (nStatus & BLOCK_HAVE_DATA) return CBlockDiskPos(nFile, nDataPos);
    return CBlockDiskPos();
}

CBlockDiskPos CBlockIndex::UndoPosition() const
{
    if (nStatus & BLOCK_HAVE_UNDO_DATA) return CBlockDiskPos(nFile, nUndoPos);
    return CBlockDiskPos();
}

const CBlockIndex* CBlockIndex::FindAncestor(int height) const
{
    if (height > nHeight || height < 0) return nullptr;
    const CBlockIndex* walk = this;
    int heightWalk = nHeight;
    while (heightWalk > height) {
        const int heightSkip = SkipHeightFor(heightWalk);
        const int heightSkipPrev = SkipHeightFor(heightWalk - 1);
        // Take the skip pointer unless stepping to the parent and taking its
        // skip pointer lands strictly closer without passing the target.
        if (walk->pskip != nullptr &&
            (heightSkip == height ||
             (heightSkip > height && !(heightSkipPrev < heightSkip - 2 && heightSkipPrev >= height)))) {
            walk = walk->pskip;
            heightWalk = heightSkip;
        } else {
            assert(walk->pprev);
            walk = walk->pprev;
            heightWalk--;
        }
    }
    return walk;
}

CBlockIndex* CBlockIndex::FindAncestor(int height)
{
    return const_cast<CBlockIndex*>(static_cast<const CBlockIndex*>(this)->FindAncestor(height));
}

void CBlockIndex::LinkSkipPointer()
{
    if (pprev) pskip = pprev->FindAncestor(SkipHeightFor(nHeight));
}

arith_uint256 ComputeBlockWork(const CBlockIndex& block)
{
    bool negative = false;
    bool overflow = false;
    arith_uint256 target;
    target.DecodeCompactTarget(block.nBits, &negative, &overflow);
    if (negative || overflow || target == 0) return 0;
    // 2^256 / (target + 1) does not fit 256 bits as written; since 2^256 -
    // (target + 1) is ~target, this form gives the same floor.
    return (~target / (target + 1)) + 1;
}

int64_t BlockProofEquivalentTime(const CBlockIndex& to, const CBlockIndex& from, const CBlockIndex& tip,
                                 const Consensus::Params& params)
{
    arith_uint256 r;
    int sign = 1;
    if (to.nChainWork > from.nChainWork) {
        r = to.nChainWork - from.nChainWork;
    } else {
        r = from.nChainWork - to.nChainWork;
        sign = -1;
    }
    r = r * arith_uint256(static_cast<uint64_t>(params.nTargetSpacing)) / ComputeBlockWork(tip);
    if (r.BitLength() > 63) return sign * std::numeric_limits<int64_t>::max();
    return sign * static_cast<int64_t>(r.LowWord64());
}

const CBlockIndex* FindLastCommonAncestor(const CBlockIndex* a, const CBlockIndex* b)
{
    if (a->nHeight > b->nHeight) {
        a = a->FindAncestor(b->nHeight);
    } else if (b->nHeight > a->nHeight) {
        b = b->FindAncestor(a->nHeight);
    }
    while (a != b && a && b) {
        a = a->pprev;
        b = b->pprev;
    }
    // Entries of one tree always meet, at genesis at the latest.
    assert(a == b);
    return a;
}

CBlockIndex* FindLastCommonAncestor(CBlockIndex* a, CBlockIndex* b)
{
    return const_cast<CBlockIndex*>(
        FindLastCommonAncestor(static_cast<const CBlockIndex*>(a), static_cast<const CBlockIndex*>(b)));
}

void CIndexChain::AssignTip(CBlockIndex* entry)
{
    if (entry == nullptr) {
        m_chain.clear();
        return;
    }
    m_chain.resize(entry->nHeight + 1);
    // Stops at the first slot that already holds the right entry: below it
    // the old and the new chain agree.
    while (entry && m_chain[entry->nHeight] != entry) {
        m_chain[entry->nHeight] = entry;
        entry = entry->pprev;
    }
}

const CBlockIndex* CIndexChain::FindForkPoint(const CBlockIndex* entry) const
{
    if (entry == nullptr) return nullptr;
    if (entry->nHeight > Height()) entry = entry->FindAncestor(Height());
    while (entry && !Includes(entry)) entry = entry->pprev;
    return entry;
}

CBlockIndex* CIndexChain::FindFirstWithTimeAtLeast(int64_t time) const
{
    // nMaxTime never decreases along a chain, so a bisection finds the first slot.
    auto it = std::lower_bound(m_chain.begin(), m_chain.end(), time, [](const CBlockIndex* p, int64_t t) {
        return static_cast<int64_t>(p->nMaxTime) < t;
    });
    return it == m_chain.end() ? nullptr : *it;
}

CBlockLocator CIndexChain::BuildLocator(const CBlockIndex* entry) const
{
    std::vector<uint256> have;
    have.reserve(32);
    if (entry == nullptr) entry = Tip();
    int64_t step = 1; // wide: near height 2^31 the last doubling would overflow an int
    while (entry) {
        have.push_back(entry->GetBlockHash());
        if (entry->nHeight == 0) break;
        const int next = static_cast<int>(std::max<int64_t>(entry->nHeight - step, 0));
        if (Includes(entry)) {
            entry = AtHeight(next); // constant time on the active chain
        } else {
            entry = entry->FindAncestor(next);
        }
        // Doubled after the next height is chosen: 12 consecutive ids first.
        if (have.size() > 10) step *= 2;
    }
    return CBlockLocator(std::move(have));
}
