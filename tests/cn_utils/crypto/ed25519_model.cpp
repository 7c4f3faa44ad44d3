/*
 * Does Ed25519 arithmetic on OpenSSL big integers, turning a failed BIGNUM call into an exception.
 * The field functions run a Num operation and reduce the result modulo P(); the point functions
 * are formulas over those, so coordinates they compute stay in [0, p). The curve constants are
 * computed on first use from one another: Base() pulls in CurveD() and FSqrt(), which rest on P().
 * Points stay affine, so one addition costs two field inversions.
 */
#include "ed25519_model.h"

#include <stdexcept>

namespace ed25519_model {

namespace {

struct CtxFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};

// One scratch context per thread, because a BN_CTX must not be used by two threads at once; it is
// freed when the thread ends.
BN_CTX* Ctx()
{
    thread_local std::unique_ptr<BN_CTX, CtxFree> ctx(BN_CTX_new());
    return ctx.get();
}

void Check(int ok)
{
    if (!ok) throw std::runtime_error("BIGNUM operation failed");
}

} // namespace

Num::Num() : m_bn(BN_new()) { Check(m_bn != nullptr); }

Num::Num(uint64_t v) : Num() { Check(BN_set_word(m_bn.get(), v)); }

Num::Num(const Num& other) : m_bn(BN_dup(other.get())) { Check(m_bn != nullptr); }

Num& Num::operator=(const Num& other)
{
    if (this != &other) Check(BN_copy(m_bn.get(), other.get()) != nullptr);
    return *this;
}

Num Num::FromDecimal(const std::string& text)
{
    Num n;
    // BN_dec2bn fills the BIGNUM it is pointed at when that pointer is not null, so n keeps
    // ownership.
    BIGNUM* b = n.get();
    Check(BN_dec2bn(&b, text.c_str()) > 0);
    return n;
}

Num Num::FromLittleEndian(const uint8_t* data, size_t len)
{
    Num n;
    Check(BN_lebin2bn(data, static_cast<int>(len), n.get()) != nullptr);
    return n;
}

Num Num::PowerOfTwo(int n)
{
    Num r;
    Check(BN_set_bit(r.get(), n));
    return r;
}

void Num::ToLittleEndian(uint8_t* out, size_t len) const
{
    // BN_bn2lebinpad writes the magnitude and ignores the sign, so without this test -5 would come
    // out as 5.
    if (BN_is_negative(get())) throw std::runtime_error("negative value");
    Check(BN_bn2lebinpad(get(), out, static_cast<int>(len)) == static_cast<int>(len));
}

Bytes32 Num::ToBytes32() const
{
    Bytes32 b;
    ToLittleEndian(b.data(), b.size());
    return b;
}

bool Num::IsOdd() const { return BN_is_odd(get()); }
bool Num::IsZero() const { return BN_is_zero(get()); }

// Bit from lands in bit 0 of the result, and bits past the top of the number read as 0. For 52
// (binary 110100), Bits(2, 3) gives 101, that is 5. A count above 64 would overshift.
uint64_t Num::Bits(int from, int count) const
{
    uint64_t v = 0;
    for (int i = 0; i < count; ++i)
        if (BN_is_bit_set(get(), from + i)) v |= uint64_t{1} << i;
    return v;
}

bool operator==(const Num& a, const Num& b) { return BN_cmp(a.get(), b.get()) == 0; }
bool operator<(const Num& a, const Num& b) { return BN_cmp(a.get(), b.get()) < 0; }

Num operator+(const Num& a, const Num& b)
{
    Num r;
    Check(BN_add(r.get(), a.get(), b.get()));
    return r;
}

Num operator-(const Num& a, const Num& b)
{
    Num r;
    Check(BN_sub(r.get(), a.get(), b.get()));
    return r;
}

Num operator*(const Num& a, const Num& b)
{
    Num r;
    Check(BN_mul(r.get(), a.get(), b.get(), Ctx()));
    return r;
}

// ------------------------------------------------------------------ GF(p)

const Num& P()
{
    static const Num p = Num::PowerOfTwo(255) - Num(19);
    return p;
}

Num Mod(const Num& a)
{
    Num r;
    // BN_nnmod never returns a negative remainder, unlike BN_mod, so FSub(3, 5) gives p - 2 and
    // not -2.
    Check(BN_nnmod(r.get(), a.get(), P().get(), Ctx()));
    return r;
}

Num FAdd(const Num& a, const Num& b) { return Mod(a + b); }
Num FSub(const Num& a, const Num& b) { return Mod(a - b); }
Num FMul(const Num& a, const Num& b) { return Mod(a * b); }
Num FNeg(const Num& a) { return Mod(Num(0) - a); }

Num FPow(const Num& a, const Num& e)
{
    Num r;
    Check(BN_mod_exp(r.get(), Mod(a).get(), e.get(), P().get(), Ctx()));
    return r;
}

Num FInv(const Num& a)
{
    const Num m = Mod(a);
    if (m.IsZero()) throw std::runtime_error("inverse of zero");
    Num r;
    Check(BN_mod_inverse(r.get(), m.get(), P().get(), Ctx()) != nullptr);
    return r;
}

bool FIsSquare(const Num& a)
{
    const Num m = Mod(a);
    // Zero needs its own answer, since its power below is 0 and not 1.
    if (m.IsZero()) return true;
    // Euler's criterion: a^((p-1)/2) = 1 for a nonzero square.
    Num e;
    Check(BN_rshift1(e.get(), (P() - Num(1)).get()));
    return FPow(m, e) == Num(1);
}

std::optional<Num> FSqrt(const Num& a, bool odd)
{
    const Num m = Mod(a);
    if (!FIsSquare(m)) return std::nullopt;
    // p = 5 (mod 8): r = a^((p+3)/8), times sqrt(-1) when r^2 = -a.
    Num e;
    Check(BN_rshift(e.get(), (P() + Num(3)).get(), 3));
    Num r = FPow(m, e);
    if (!(FMul(r, r) == m)) r = FMul(r, SqrtM1());
    if (!(FMul(r, r) == m)) throw std::runtime_error("square root failed");
    // p is odd, so a nonzero r and p - r have opposite parity and one negation reaches the other
    // root.
    if (r.IsOdd() != odd) r = FNeg(r);
    if (r.IsOdd() != odd) return std::nullopt;  // only 0 has no odd root
    return r;
}

const Num& CurveD()
{
    static const Num d = FMul(FNeg(Num(121665)), FInv(Num(121666)));
    return d;
}

const Num& SqrtM1()
{
    static const Num s = [] {
        Num e;
        // 2 is not a square modulo p, so 2^((p-1)/2) is -1, and half that exponent gives a root of
        // -1.
        Check(BN_rshift(e.get(), (P() - Num(1)).get(), 2));
        return FPow(Num(2), e);
    }();
    return s;
}

const Num& MontA()
{
    static const Num a(486662);
    return a;
}

// ----------------------------------------------------------------- points

bool operator==(const Point& a, const Point& b) { return a.x == b.x && a.y == b.y; }

Point Identity() { return Point{Num(0), Num(1)}; }

const Point& Base()
{
    static const Point b = [] {
        const Num y = FMul(Num(4), FInv(Num(5)));
        // The curve equation solved for x^2: (y^2 - 1) / (d y^2 + 1).
        const Num xx = FMul(FSub(FMul(y, y), Num(1)), FInv(FAdd(FMul(CurveD(), FMul(y, y)), Num(1))));
        return Point{*FSqrt(xx, false), y};
    }();
    return b;
}

bool OnCurve(const Point& q)
{
    // -x^2 + y^2 = 1 + d x^2 y^2
    const Num xx = FMul(q.x, q.x), yy = FMul(q.y, q.y);
    return FSub(yy, xx) == FAdd(Num(1), FMul(CurveD(), FMul(xx, yy)));
}

// The same formula serves for doubling, for the identity and for opposite points. Because -1 is a
// square and d is not, neither denominator can be 0 for points on the curve; other inputs may make
// FInv throw.
Point Add(const Point& a, const Point& b)
{
    // x3 = (x1 y2 + y1 x2) / (1 + d x1 x2 y1 y2), y3 = (y1 y2 + x1 x2) / (1 - d x1 x2 y1 y2)
    const Num t = FMul(CurveD(), FMul(FMul(a.x, b.x), FMul(a.y, b.y)));
    const Num x = FMul(FAdd(FMul(a.x, b.y), FMul(a.y, b.x)), FInv(FAdd(Num(1), t)));
    const Num y = FMul(FAdd(FMul(a.y, b.y), FMul(a.x, b.x)), FInv(FSub(Num(1), t)));
    return Point{x, y};
}

Point Negate(const Point& a) { return Point{FNeg(a.x), a.y}; }

// Double-and-add from the top bit down. For k = 5 (101) r goes Q, 2Q, then 4Q + Q. For k = 0 the
// loop does not run and the identity is returned.
Point Multiply(const Num& k, const Point& q)
{
    Point r = Identity();
    for (int i = BN_num_bits(k.get()) - 1; i >= 0; --i) {
        r = Add(r, r);
        if (BN_is_bit_set(k.get(), i)) r = Add(r, q);
    }
    return r;
}

Bytes32 Encode(const Point& q)
{
    Bytes32 s = Mod(q.y).ToBytes32();
    // y is below 2^255, so the top bit of the last byte is free to carry the parity of x.
    if (Mod(q.x).IsOdd()) s[31] |= 0x80;
    return s;
}

std::optional<Point> Decode(const Bytes32& s)
{
    Bytes32 yb = s;
    const bool sign = (yb[31] & 0x80) != 0;
    yb[31] &= 0x7f;
    const Num y = Num::FromLittleEndian(yb.data(), yb.size());
    if (!(y < P())) return std::nullopt;
    const Num yy = FMul(y, y);
    const Num xx = FMul(FSub(yy, Num(1)), FInv(FAdd(FMul(CurveD(), yy), Num(1))));
    if (xx.IsZero()) {
        if (sign) return std::nullopt;
        return Point{Num(0), y};
    }
    std::optional<Num> x = FSqrt(xx, sign);
    if (!x) return std::nullopt;
    return Point{*x, y};
}

Point HashToPoint(const Bytes32& s)
{
    const Num u = Mod(Num::FromLittleEndian(s.data(), s.size()));
    const Num A = MontA();
    const Num uu = FMul(u, u);
    const Num w = FAdd(FMul(Num(2), uu), Num(1));
    // x cannot be 0: 2 is not a square, so w^2 = 2(Au)^2 would need w and u both 0, yet u = 0
    // gives w = 1.
    const Num x = FSub(FMul(w, w), FMul(FMul(Num(2), FMul(A, A)), uu));
    const Num r = FMul(w, FInv(x));
    const Num AA2 = FMul(A, FAdd(A, Num(2)));  // A(A+2)
    // The branch decides which product has a root: 2A(A+2)u^2 r for a square r, A(A+2)r otherwise.
    // The parity asked for differs too, even here and odd below. With u = 0, r is 1 and the result
    // is (0, p - 1).
    if (FIsSquare(r)) {
        const Num m = FMul(FMul(Num(2), A), uu);  // 2Au^2
        const Num y = FMul(FSub(FNeg(m), w), FInv(FAdd(FNeg(m), w)));
        const std::optional<Num> px = FSqrt(FMul(FMul(FMul(Num(2), AA2), uu), r), false);
        if (!px) throw std::runtime_error("map: no even root");
        return Point{*px, y};
    }
    const Num y = FMul(FSub(FNeg(A), w), FInv(FAdd(FNeg(A), w)));
    const std::optional<Num> px = FSqrt(FMul(AA2, r), true);
    if (!px) throw std::runtime_error("map: no odd root");
    return Point{*px, y};
}

// ---------------------------------------------------------------- scalars

const Num& L()
{
    static const Num l = Num::PowerOfTwo(252) + Num::FromDecimal("27742317777372353535851937790883648493");
    return l;
}

// l is the order of Base(), while the whole curve group has 8l points. Reducing a scalar before
// Multiply therefore keeps the result for multiples of Base(), but not for every point on the
// curve.
Num ScalarMod(const Num& a)
{
    Num r;
    Check(BN_nnmod(r.get(), a.get(), L().get(), Ctx()));
    return r;
}

} // namespace ed25519_model
