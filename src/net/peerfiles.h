// The two peer data files, "peers.dat" and "banlist.dat": the network's
// message-start bytes, the payload, and the double SHA-256 of both.
//
// A write goes to a temporary file created exclusively under a random name
// (so two writers never share one), flushed to disk, renamed over the target
// and the directory synced; a reader sees either the old or the new file.
#ifndef YELT_NET_PEERFILES_H
#define YELT_NET_PEERFILES_H

#include <net/banlist.h>
#include <primitives/streams.h>
#include <util/logging.h>
#include <util/uint256.h>
#include <util/version.h>

#include <boost/filesystem/path.hpp>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace peerfiles {

/** The start bytes of the selected network. */
std::array<unsigned char, 4> NetworkStartBytes();

/** "<prefix>.%04x" for a 16-bit value. */
std::string TemporaryFileName(const std::string& prefix, uint16_t r);

/**
 * Creates dir/"<prefix>.xxxx" exclusively (another suffix when the name is
 * taken); null on failure with the path tried last in tried.
 */
FILE* CreateTemporaryFile(const boost::filesystem::path& dir, const std::string& prefix,
                          boost::filesystem::path& tried);

/**
 * Flushes to disk, closes and renames over target. Takes ownership of file.
 * On any failure the temporary is removed, target is left as it was, the
 * failure is logged and false comes back.
 */
[[nodiscard]] bool FinishTemporaryFile(FILE* file, const boost::filesystem::path& tmp,
                                       const boost::filesystem::path& target);

/** Closes file (when not null) and removes tmp; for a write given up. */
void DiscardTemporaryFile(FILE* file, const boost::filesystem::path& tmp);

} // namespace peerfiles

template <typename Data>
bool SerializeFileDB(const std::string& prefix, const boost::filesystem::path& target, const Data& data)
{
    boost::filesystem::path tmp;
    FILE* file = peerfiles::CreateTemporaryFile(target.parent_path(), prefix, tmp);
    if (file == nullptr) return ReportError("%s: Failed to open file %s", "SerializeFileDB", tmp.string());

    CAutoFile out(file, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    try {
        CHashingStream hasher(SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
        const auto start = peerfiles::NetworkStartBytes();
        out.write(reinterpret_cast<const char*>(start.data()), start.size());
        hasher.write(reinterpret_cast<const char*>(start.data()), start.size());
        // One pass: every byte goes to the file and into the hash.
        struct Tee {
            CAutoFile& f;
            CHashingStream& h;
            int GetType() const { return f.GetType(); }
            int GetVersion() const { return f.GetVersion(); }
            void write(const char* p, size_t n)
            {
                f.write(p, n);
                h.write(p, n);
            }
        } tee{out, hasher};
        data.Serialize(tee);
        const uint256 sum = hasher.GetHash();
        out.write(reinterpret_cast<const char*>(sum.begin()), 32);
    } catch (const std::exception& e) {
        peerfiles::DiscardTemporaryFile(out.release(), tmp);
        return ReportError("%s: Serialize or I/O error - %s", "SerializeDB", e.what());
    }
    return peerfiles::FinishTemporaryFile(out.release(), tmp, target);
}

template <typename Data>
bool DeserializeFileDB(const boost::filesystem::path& path, Data& data)
{
    FILE* file = std::fopen(path.string().c_str(), "rbe");
    if (file == nullptr) return ReportError("%s: Failed to open file %s", "DeserializeFileDB", path.string());
    CAutoFile in(file, SER_TYPE_DISK, CLIENT_VERSION_NUMBER);
    try {
        CHashingReader<CAutoFile> reader(in);
        std::array<unsigned char, 4> start;
        reader.read(reinterpret_cast<char*>(start.data()), start.size());
        if (start != peerfiles::NetworkStartBytes()) {
            return ReportError("%s: Invalid network magic number", "DeserializeDB");
        }
        data.Unserialize(reader);
        uint256 stored;
        in.read(reinterpret_cast<char*>(stored.begin()), 32);
        if (stored != reader.GetHash()) return ReportError("%s: Checksum mismatch, data corrupted", "DeserializeDB");
    } catch (const std::exception& e) {
        return ReportError("%s: Deserialize or I/O error - %s", "DeserializeDB", e.what());
    }
    return true;
}

class CBanListFile
{
public:
    /** dir / "banlist.dat"; the default is the network's data directory. */
    CBanListFile();
    explicit CBanListFile(const boost::filesystem::path& dir);

    bool Write(const BanMap& bans);
    bool Read(BanMap& bans);
    const boost::filesystem::path& Path() const { return m_path; }

private:
    boost::filesystem::path m_path;
};

class CAddrMan;

class CPeersFile
{
public:
    /** dir / "peers.dat"; the default is the network's data directory. */
    CPeersFile();
    explicit CPeersFile(const boost::filesystem::path& dir);

    bool Write(const CAddrMan& addrman);
    bool Read(CAddrMan& addrman);
    const boost::filesystem::path& Path() const { return m_path; }

private:
    boost::filesystem::path m_path;
};

#endif // YELT_NET_PEERFILES_H
