// Constant-time check of the operations that see secret scalars: the secret
// bytes are marked undefined for valgrind's memcheck, so any branch or table
// index that depends on them is reported as a use of an uninitialised value.
// Outputs are marked defined again only where they become public (a public
// key, a derivation handed on). The checks only mean something under
// valgrind; in an ordinary run, Ed25519ConstantTimeCheck starts this same
// binary under valgrind for them:
//   valgrind --error-exitcode=1 yelt_cn_crypto_tests --gtest_filter='Ed25519ConstantTimeTest.*'
#include <cn_utils/crypto/crypto_ops.h>

#include <gtest/gtest.h>

#include <valgrind/memcheck.h>

#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

void MarkSecret(const void* p, size_t n) { (void)VALGRIND_MAKE_MEM_UNDEFINED(p, n); }
void MarkPublic(const void* p, size_t n) { (void)VALGRIND_MAKE_MEM_DEFINED(p, n); }

class Ed25519ConstantTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RUNNING_ON_VALGRIND) GTEST_SKIP() << "needs valgrind (memcheck)";
        for (int i = 0; i < 32; ++i) {
            secret[i] = static_cast<unsigned char>(0x3b * i + 0x71);
            other[i] = static_cast<unsigned char>(0x59 * i + 0x0d);
        }
        secret[31] &= 0x0f;  // canonical, as secret keys are
        other[31] &= 0x0f;
        unsigned char base[32];
        std::memset(base, 0x66, 32);
        base[0] = 0x58;
        ASSERT_EQ(ge_frombytes_vartime(&point, base), 0);
    }

    unsigned char secret[32];
    unsigned char other[32];
    ge_extended point;
};

TEST_F(Ed25519ConstantTimeTest, FixedBaseMultiplication)
{
    MarkSecret(secret, 32);
    ge_extended h;
    ge_mul_base(&h, secret);
    unsigned char out[32];
    ge_extended_to_bytes(out, &h);
    MarkPublic(out, 32);  // a public key
    EXPECT_NE(out[0] | out[1], 0);
}

TEST_F(Ed25519ConstantTimeTest, VariableBaseMultiplicationAndCofactor)
{
    MarkSecret(secret, 32);
    ge_projective r;
    ge_mul(&r, secret, &point);
    ge_completed c;
    ge_mul_by_cofactor(&c, &r);
    ge_projective p;
    ge_completed_to_projective(&p, &c);
    unsigned char out[32];
    ge_projective_to_bytes(out, &p);
    ge_extended e;
    ge_mul_extended(&e, secret, &point);
    unsigned char out2[32];
    ge_extended_to_bytes(out2, &e);
    MarkPublic(out, 32);  // a derivation or key image leaves the function
    MarkPublic(out2, 32);
    EXPECT_NE(out[0] | out[1], 0);
}

TEST_F(Ed25519ConstantTimeTest, ScalarArithmetic)
{
    MarkSecret(secret, 32);
    MarkSecret(other, 32);
    unsigned char s[32], t[32];
    unsigned char wide[64];
    std::memcpy(wide, secret, 32);
    std::memcpy(wide + 32, other, 32);
    sc_reduce_wide(wide);
    std::memcpy(s, secret, 32);
    sc_reduce_narrow(s);
    sc_sum(t, s, other);
    sc_difference(t, t, secret);
    sc_product(t, t, other);
    sc_add_product(t, t, secret, other);
    sc_sub_product(t, t, secret, other);
    int nonzero = sc_is_nonzero(t);
    MarkPublic(&nonzero, sizeof nonzero);
    MarkPublic(t, 32);
    MarkPublic(wide, 32);
    EXPECT_EQ(nonzero, 1);
}

TEST_F(Ed25519ConstantTimeTest, FieldArithmetic)
{
    field_element f, g, h;
    fe_from_bytes(f, secret);
    fe_from_bytes(g, other);
    MarkSecret(f, sizeof f);
    MarkSecret(g, sizeof g);
    fe_multiply(h, f, g);
    fe_square(h, h);
    fe_double_square(h, h);
    fe_add(h, h, f);
    fe_subtract(h, h, g);
    fe_negate(h, h);
    fe_reciprocal(h, h);
    fe_sqrt_ratio(h, h, g);
    unsigned char out[32];
    fe_to_bytes(out, h);
    int flags = fe_isnonzero(h) + fe_is_odd(h);
    MarkPublic(out, 32);
    MarkPublic(&flags, sizeof flags);
    EXPECT_GE(flags, 0);
}

// Runs the checks above in a child process under memcheck; any branch or
// index on a secret makes valgrind exit with 1.
TEST(Ed25519ConstantTimeCheck, SecretPathsRunCleanUnderMemcheck)
{
    if (RUNNING_ON_VALGRIND) GTEST_SKIP() << "already under valgrind";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "valgrind cannot run a binary built with AddressSanitizer";
#endif
#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
    GTEST_SKIP() << "valgrind cannot run a binary built with ThreadSanitizer";
#endif
#endif
    if (access("/usr/bin/valgrind", X_OK) != 0) GTEST_SKIP() << "valgrind is not installed";
    char self[4096];
    const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::vector<std::string> args = {"/usr/bin/valgrind", "-q", "--error-exitcode=1", self,
                                     "--gtest_filter=Ed25519ConstantTimeTest.*"};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "memcheck saw a secret-dependent branch or index (see the output above)";
}

} // namespace
