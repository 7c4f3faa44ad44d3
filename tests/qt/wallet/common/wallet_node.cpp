#include "common/wallet_node.h"

#include <script/pubkey.h>
#include <script/standard.h>

#include <gtest/gtest.h>

namespace yelt_qttest {

bool WalletNode::start()
{
    SetUp();
    return !::testing::Test::HasFatalFailure() && m_wallet != nullptr;
}

void WalletNode::stop() { TearDown(); }

std::string WalletNode::ForeignAddress(unsigned char seed)
{
    Blob160 hash;
    for (unsigned char* it = hash.begin(); it != hash.end(); ++it) *it = seed;
    return FormatAddress(CKeyID(hash));
}

} // namespace yelt_qttest
