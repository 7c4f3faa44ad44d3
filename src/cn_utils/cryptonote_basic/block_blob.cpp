#include <cn_utils/cryptonote_basic/block_blob.h>

#include <cn_utils/common/binary_archive.h>
#include <cn_utils/cryptonote_basic/cryptonote_serialization.h>

#include <sstream>

bool SerializeCryptoNoteBlock(const cryptonote::block& block, cryptonote::blobdata& blob)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    const bool ok = WriteBlock(writer, block);
    blob = os.str();
    return ok && os.good();
}

cryptonote::blobdata CryptoNoteBlockBlob(const cryptonote::block& block)
{
    cryptonote::blobdata blob;
    (void)SerializeCryptoNoteBlock(block, blob); // callers want the bytes alone
    return blob;
}

bool BlockHeaderToBlob(const cryptonote::block_header& header, cryptonote::blobdata& blob)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    const bool ok = WriteBlockHeaderFields(writer, header);
    blob = os.str();
    return ok && os.good();
}

bool SerializeStringField(const std::string& bytes, cryptonote::blobdata& blob)
{
    std::ostringstream os;
    BinaryArchiveWriter writer(os);
    (void)WriteBlobString(writer, bytes);
    blob = os.str();
    return os.good();
}
