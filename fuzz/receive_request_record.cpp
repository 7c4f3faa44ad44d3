// Payment requests stored in the wallet file ("rr" destination data), as
// the receive page's list reads them at every start.
#include <fuzz/fuzz_targets.h>
#include <fuzz/fuzz_util.h>

#include <qt/wallet/recentrequeststablemodel.h>

#include <google/protobuf/stubs/logging.h>

#include <string>

using namespace yelt_fuzz;

int FuzzReceiveRequestRecord(const uint8_t* data, size_t size)
{
    FuzzInitialize();
    static const bool quiet = [] {
        google::protobuf::SetLogHandler(nullptr);
        return true;
    }();
    (void)quiet;
    ReceiveRequestRecord record;
    if (!record.deserialize(std::string(reinterpret_cast<const char*>(data), size))) return 0;
    // What was read writes itself in one form that reads back to the same bytes.
    const std::string once = record.serialize();
    ReceiveRequestRecord again;
    FUZZ_CHECK(again.deserialize(once));
    FUZZ_CHECK(again.serialize() == once);
    FUZZ_CHECK(again.id == record.id);
    FUZZ_CHECK(again.recipient.amount == record.recipient.amount);
    return 0;
}
