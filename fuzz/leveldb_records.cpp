// Records read back from LevelDB, which a damaged or hostile data directory
// can fill with anything: an obfuscated database's values through
// ReadRecord and the cursor, and the block-tree database's readers,
// the block index loader among them. Input: one byte picks the record, the
// rest is stored as its value (and for the cursor, as its key).
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <consensus/chain.h>
#include <consensus/chainparams.h>
#include <storage/blockfileinfo.h>
#include <storage/dbwrapper.h>
#include <storage/txdb_blocktree.h>

#include <boost/filesystem.hpp>

#include <map>
#include <memory>
#include <string>

using namespace yelt_fuzz;

namespace {

// Bytes stored as they are, without a length in front.
struct RawBytes {
    std::vector<unsigned char> bytes;
    template <typename Stream>
    void Serialize(Stream& s) const
    {
        if (!bytes.empty()) s.write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
};

struct Databases {
    std::unique_ptr<CLevelDBWrapper> obfuscated;
    std::unique_ptr<CBlockTreeDB> blockTree;
};

Databases& Open()
{
    static Databases* dbs = [] {
        auto* d = new Databases;
        // Both live in memory; the block-tree database still asks for the
        // data directory.
        const boost::filesystem::path dir(FuzzDataDirectory());
        d->obfuscated = std::make_unique<CLevelDBWrapper>(dir / "obfuscated", 1 << 20, true, false, true);
        d->blockTree = std::make_unique<CBlockTreeDB>(1 << 20, true);
        return d;
    }();
    return *dbs;
}

void ObfuscatedRecords(CLevelDBWrapper& db, const RawBytes& value)
{
    const std::pair<char, int32_t> key('f', 1);
    FUZZ_CHECK(db.WriteRecord(key, value));
    CBlockFileInfo info;
    if (db.ReadRecord(key, info)) {
        // Read back through the key it must give the stored bytes again.
        FUZZ_CHECK(db.WriteRecord(std::make_pair('g', 1), info));
        CBlockFileInfo again;
        FUZZ_CHECK(db.ReadRecord(std::make_pair('g', 1), again));
        FUZZ_CHECK(Serialised(again, DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION) ==
                   Serialised(info, DBWRAPPER_SER_TYPE, DBWRAPPER_SER_VERSION));
    }
    CTxDiskPos pos;
    (void)db.ReadRecord(key, pos);
    std::string text;
    (void)db.ReadRecord(key, text);

    // The same bytes as a key, read back through a cursor.
    FUZZ_CHECK(db.WriteRecord(value, value));
    std::unique_ptr<CLevelDBIterator> cursor = db.NewCursor();
    for (cursor->SeekToStart(); cursor->IsValid(); cursor->Advance()) {
        std::pair<char, uint256> k;
        (void)cursor->ReadKey(k);
        CBlockIndexRecord r;
        (void)cursor->ReadValue(r);
    }
    FUZZ_CHECK(db.EraseRecord(value));
}

void BlockTreeRecords(CBlockTreeDB& db, uint8_t kind, const RawBytes& value)
{
    switch (kind % 6) {
    case 0: {
        FUZZ_CHECK(db.WriteRecord(std::make_pair(CBlockTreeDB::KEY_FILE_INFO, int32_t{0}), value));
        CBlockFileInfo info;
        (void)db.ReadFileInfo(0, info);
        break;
    }
    case 1: {
        FUZZ_CHECK(db.WriteRecord(CBlockTreeDB::KEY_LAST_FILE, value));
        int32_t file = 0;
        (void)db.ReadLastBlockFile(file);
        break;
    }
    case 2: {
        FUZZ_CHECK(db.WriteRecord(CBlockTreeDB::KEY_REINDEXING, value));
        bool reindexing = false;
        (void)db.ReadReindexingFlag(reindexing);
        FUZZ_CHECK(db.EraseRecord(CBlockTreeDB::KEY_REINDEXING));
        break;
    }
    case 3: {
        FUZZ_CHECK(db.WriteRecord(std::make_pair(CBlockTreeDB::KEY_NAMED_FLAG, std::string("txindex")), value));
        bool flag = false;
        (void)db.ReadNamedFlag("txindex", flag);
        break;
    }
    case 4: {
        const uint256 txid = uint256S("07");
        FUZZ_CHECK(db.WriteRecord(std::make_pair(CBlockTreeDB::KEY_TX_POSITION, txid), value));
        CTxDiskPos pos;
        (void)db.FindTxPosition(txid, pos);
        break;
    }
    default: {
        // One index entry, loaded the way start-up loads them.
        const std::pair<char, uint256> key(CBlockTreeDB::KEY_BLOCK_INDEX, uint256S("0b"));
        FUZZ_CHECK(db.WriteRecord(key, value));
        std::map<uint256, std::unique_ptr<CBlockIndex>> entries;
        const auto insert = [&entries](const uint256& id, int32_t height) -> CBlockIndex* {
            if (id.IsZero()) return nullptr;
            std::unique_ptr<CBlockIndex>& e = entries[id];
            if (!e) {
                e = std::make_unique<CBlockIndex>();
                e->nHeight = height;
            }
            return e.get();
        };
        (void)db.LoadBlockIndexGuts(GetGlobalChainParams().GetConsensus(), insert);
        FUZZ_CHECK(db.EraseRecord(key));
        break;
    }
    }
}

} // namespace

int FuzzLevelDbRecords(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    if (size == 0) return 0;
    Databases& dbs = Open();
    const RawBytes value{std::vector<unsigned char>(data + 1, data + size)};
    if (data[0] & 0x80) {
        ObfuscatedRecords(*dbs.obfuscated, value);
    } else {
        BlockTreeRecords(*dbs.blockTree, data[0], value);
    }
    return 0;
}
