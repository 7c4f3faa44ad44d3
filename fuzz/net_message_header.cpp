// The 24-byte message header as the receiver parses it, checked against the
// main network's start bytes and against its own.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>

#include <util/logging.h>
#include <net/protocol.h>
#include <primitives/streams.h>

int FuzzNetMessageHeader(const uint8_t* data, size_t size)
{
    const CMessageHeader::StartBytes start = {0x88, 0xd3, 0xcf, 0x9b};
    CDataStream in(data, data + size, SER_TYPE_NETWORK, INITIAL_PROTOCOL_VERSION);
    CMessageHeader header(start);
    try {
        in >> header;
    } catch (const StreamFailure&) {
        return 0;
    }
    const std::string command = header.GetCommandText();
    if (command.size() > COMMAND_SIZE) std::abort();
    const bool valid = header.IsValid(start);
    CMessageHeader::StartBytes own;
    std::copy(header.pchStartBytes, header.pchStartBytes + 4, own.begin());
    if (valid && !header.IsValid(own)) std::abort();
    if (valid && header.nMessageSize > MAX_SIZE) std::abort();
    return 0;
}
