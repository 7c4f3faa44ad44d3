// Linked into every test binary that uses keys: the key code needs its two
// contexts and the strong generator's processor probe before any key is
// used, as start-up provides them.
#include <script/key.h>
#include <script/pubkey.h>
#include <util/random.h>

#include <gtest/gtest.h>

namespace {

class KeyEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        DetectRdRand();
        CreateSigningContext();
        AcquireSecp256k1VerifyContext();
    }
    void TearDown() override
    {
        ReleaseSecp256k1VerifyContext();
        ReleaseSigningContext();
    }
};

[[maybe_unused]] ::testing::Environment* const g_key_environment =
    ::testing::AddGlobalTestEnvironment(new KeyEnvironment);

} // namespace
