/*
 * Holds the text of each record kind and handles the prefix it gives a key from both sides:
 * SerializedRecordKind writes it through the stream, IsWalletRecordKey parses it by hand from raw
 * bytes. A kind added here must also enter the table in IsWalletRecordKey, or its keys fail that
 * test.
 */
#include <wallet/storage/recordkinds.h>

#include <primitives/streams.h>
#include <util/version.h>

#include <cstring>

namespace walletrecord {
// These texts are part of the file format: with one changed, existing records of that kind are no
// longer recognised.
const std::string NAME = "name";
const std::string PURPOSE = "purpose";
const std::string TX = "tx";
const std::string KEY = "key";
const std::string WKEY = "wkey";
const std::string MKEY = "mkey";
const std::string CKEY = "ckey";
const std::string KEYMETA = "keymeta";
const std::string WATCHS = "watchs";
const std::string WATCHMETA = "watchmeta";
const std::string CSCRIPT = "cscript";
const std::string POOL = "pool";
const std::string HDCHAIN = "hdchain";
const std::string DESTDATA = "destdata";
const std::string ACC = "acc";
const std::string ACENTRY = "acentry";
const std::string BESTBLOCK = "bestblock";
const std::string BESTBLOCK_NOMERKLE = "bestblock_nomerkle";
const std::string ORDERPOSNEXT = "orderposnext";
const std::string MINVERSION = "minversion";
const std::string VERSION = "version";
const std::string DEFAULTKEY = "defaultkey";
const std::string PENDINGREWRITE = "pendingrewrite";
const std::string FIRSTUNSCANNED = "firstunscanned";
} // namespace walletrecord

std::string SerializedRecordKind(const std::string& kind)
{
    CDataStream stream(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    stream << kind;
    return stream.str();
}

bool IsWalletRecordKey(const SalvageBytes& line)
{
    namespace wr = walletrecord;
    static const std::string* const kinds[] = {
        &wr::NAME,      &wr::PURPOSE,   &wr::TX,       &wr::KEY,       &wr::WKEY,           &wr::MKEY,
        &wr::CKEY,      &wr::KEYMETA,   &wr::WATCHS,   &wr::WATCHMETA, &wr::CSCRIPT,        &wr::POOL,
        &wr::HDCHAIN,   &wr::DESTDATA,  &wr::ACC,      &wr::ACENTRY,   &wr::BESTBLOCK,      &wr::BESTBLOCK_NOMERKLE,
        &wr::ORDERPOSNEXT, &wr::MINVERSION, &wr::VERSION, &wr::DEFAULTKEY, &wr::PENDINGREWRITE, &wr::FIRSTUNSCANNED,
    };
    if (line.empty()) return false;
    // One byte is enough: the longest kind, "bestblock_nomerkle", has 18 characters, so a first
    // byte of 253 or more matches none.
    const std::size_t n = line[0];
    // Keeps memcmp inside the line; a key that is only its kind passes, as "version" does with 1 +
    // 7 = 8 bytes.
    if (line.size() < 1 + n) return false;
    for (const std::string* kind : kinds) {
        if (kind->size() == n && std::memcmp(line.data() + 1, kind->data(), n) == 0) return true;
    }
    return false;
}
