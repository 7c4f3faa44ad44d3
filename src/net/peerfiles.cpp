/*
 * Saves and loads the ban list and the peer address table as whole files. A save runs through
 * SerializeFileDB, which fills a file from CreateTemporaryFile and passes it to
 * FinishTemporaryFile, or to DiscardTemporaryFile when serializing throws. The temporary is
 * created in the target's own directory, so the last step is a plain rename there.
 */
#include <net/peerfiles.h>

#include <consensus/chainparams.h>
#include <net/addrman.h>
#include <util/datadir.h>
#include <util/random.h>
#include <util/strformat.h>

#include <boost/filesystem/operations.hpp>

#include <cerrno>

namespace peerfiles {

std::array<unsigned char, 4> NetworkStartBytes()
{
    return GetGlobalChainParams().MessageStart();
}

std::string TemporaryFileName(const std::string& prefix, uint16_t r)
{
    return FormatString("%s.%04x", prefix, r);
}

FILE* CreateTemporaryFile(const boost::filesystem::path& dir, const std::string& prefix,
                          boost::filesystem::path& tried)
{
    // A name another writer holds is never reused: "x" fails with EEXIST.
    for (int attempt = 0; attempt < 64; ++attempt) {
        // Bytes 0x34 and 0x12 combine to 0x1234, giving for example "banlist.1234".
        unsigned char r[2];
        FillRandomBytes(r, sizeof(r));
        tried = dir / TemporaryFileName(prefix, static_cast<uint16_t>(r[0] | (r[1] << 8)));
        FILE* f = OpenPathFile(tried, "wbx");
        if (f != nullptr) return f;
        // Only a taken name is worth another draw; a missing directory or a denied permission
        // would fail for every suffix alike.
        if (errno != EEXIST) return nullptr;
    }
    return nullptr;
}

void DiscardTemporaryFile(FILE* file, const boost::filesystem::path& tmp)
{
    if (file != nullptr) std::fclose(file);
    // The error_code form of remove does not throw on a file system error, which matters because
    // SerializeFileDB calls this from inside a catch block.
    boost::system::error_code ec;
    boost::filesystem::remove(tmp, ec);
}

bool FinishTemporaryFile(FILE* file, const boost::filesystem::path& tmp, const boost::filesystem::path& target)
{
    // A full disk shows up here, not in the buffered writes: a file that did
    // not reach the disk whole must never replace the good one.
    if (!FlushFileToDisk(file)) {
        DiscardTemporaryFile(file, tmp);
        return ReportError("%s: Failed to flush file %s", "SerializeFileDB", tmp.string());
    }
    if (std::fclose(file) != 0) {
        // A failed fclose has still ended the stream's life, so null is passed to avoid closing it
        // twice.
        DiscardTemporaryFile(nullptr, tmp);
        return ReportError("%s: Failed to close file %s", "SerializeFileDB", tmp.string());
    }
    if (!ReplaceFileByRename(tmp, target)) {
        DiscardTemporaryFile(nullptr, tmp);
        return ReportError("%s: Rename-into-place failed", "SerializeFileDB");
    }
    return true;
}

} // namespace peerfiles

CBanListFile::CBanListFile() : m_path(DataDirectory() / "banlist.dat") {}
CBanListFile::CBanListFile(const boost::filesystem::path& dir) : m_path(dir / "banlist.dat") {}

bool CBanListFile::Write(const BanMap& bans)
{
    // The form refers to the map it is given, which is how Read fills the caller's; the const
    // argument is therefore copied first.
    BanMap copy = bans;
    BanMapFileForm form{copy};
    return SerializeFileDB("banlist", m_path, form);
}

bool CBanListFile::Read(BanMap& bans)
{
    BanMapFileForm form{bans};
    return DeserializeFileDB(m_path, form);
}

CPeersFile::CPeersFile() : m_path(DataDirectory() / "peers.dat") {}
CPeersFile::CPeersFile(const boost::filesystem::path& dir) : m_path(dir / "peers.dat") {}

bool CPeersFile::Write(const CAddrMan& addrman)
{
    return SerializeFileDB("peers", m_path, addrman);
}

bool CPeersFile::Read(CAddrMan& addrman)
{
    // Entries are decoded before the checksum is compared, so addrman may already have changed
    // when false comes back.
    return DeserializeFileDB(m_path, addrman);
}
