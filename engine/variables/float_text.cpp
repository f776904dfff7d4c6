/*
 * Formats a raw IEEE binary value as decimal text using exact big-integer arithmetic. The value is
 * a significand times a power of two; it is rewritten as a power of ten, cut and rounded to the
 * type's round-trip precision, then written plainly or with an exponent. BigUnsigned carries the
 * exact value, and the helpers scale or shrink it. RoundDigits works on the digit string taken
 * from it, and AppendExponent writes the suffix. All state is local to each call.
 */
#include "variables/float_text.h"

#include <algorithm>
#include <vector>

namespace lldb_debug {
namespace {

// An unsigned integer of any size, little-endian 32-bit limbs: a double's exact
// decimal expansion needs up to about 2,500 bits.
class BigUnsigned {
public:
    explicit BigUnsigned(uint64_t value) {
        while (value != 0) {
            limbs_.push_back(static_cast<uint32_t>(value));
            value >>= 32;
        }
    }
    bool IsZero() const { return limbs_.empty(); }

    // Returns the position of the highest set bit plus one; for example, limbs {0, 5} give 32 + 3
    // = 35.
    uint32_t ActiveBits() const {
        if (limbs_.empty()) return 0;
        uint32_t top = limbs_.back(), bits = 0;
        while (top != 0) {
            ++bits;
            top >>= 1;
        }
        return static_cast<uint32_t>(limbs_.size() - 1) * 32 + bits;
    }

    void MultiplyBy(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs_) {
            const uint64_t product = uint64_t{limb} * factor + carry;
            limb = static_cast<uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0) limbs_.push_back(static_cast<uint32_t>(carry));
    }

    // Truncating division; returns the remainder.
    uint32_t DivideBy(uint32_t divisor) {
        uint64_t remainder = 0;
        // Works from the most significant limb down. Because the carried remainder is below the
        // divisor, current is below divisor * 2^32, so each quotient fits one limb.
        for (size_t i = limbs_.size(); i-- > 0;) {
            const uint64_t current = (remainder << 32) | limbs_[i];
            limbs_[i] = static_cast<uint32_t>(current / divisor);
            remainder = current % divisor;
        }
        while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
        return static_cast<uint32_t>(remainder);
    }

    void ShiftLeft(uint32_t bits) {
        if (limbs_.empty()) return;
        const uint32_t whole = bits / 32, part = bits % 32;
        if (part != 0) {
            uint32_t carry = 0;
            for (uint32_t& limb : limbs_) {
                // part runs from 1 to 31 here, so the shift by 32 - part stays in range. Part 0 is
                // skipped because a 32-bit shift of a 32-bit value is undefined.
                const uint32_t next = limb >> (32 - part);
                limb = (limb << part) | carry;
                carry = next;
            }
            if (carry != 0) limbs_.push_back(carry);
        }
        // Inserting whole zero limbs at the low end multiplies by 2^(32*whole).
        limbs_.insert(limbs_.begin(), whole, 0u);
    }

private:
    std::vector<uint32_t> limbs_;
};

// Multiplies by 5^count, in steps that fit 32 bits.
void MultiplyByPowerOfFive(BigUnsigned* value, uint32_t count) {
    // 5^13 is the largest power of five below 2^32.
    constexpr uint32_t kFiveToThe13 = 1220703125u;
    for (; count >= 13; count -= 13) value->MultiplyBy(kFiveToThe13);
    uint32_t rest = 1;
    while (count-- > 0) rest *= 5;
    value->MultiplyBy(rest);
}

// Truncating division by 10^count: the digits below the precision are cut, not
// rounded, before the decimal rounding below (APFloat does the same).
void DivideByPowerOfTen(BigUnsigned* value, uint32_t count) {
    // 10^9 is the largest power of ten below 2^32.
    for (; count >= 9; count -= 9) value->DivideBy(1000000000u);
    uint32_t rest = 1;
    while (count-- > 0) rest *= 10;
    value->DivideBy(rest);
}

// Drops binary digits far beyond `precision` decimal digits (196/59 slightly
// overestimates log2(10)).
void CutToPrecision(BigUnsigned* significand, int* exponent, uint32_t precision) {
    const uint32_t bits = significand->ActiveBits();
    // This is precision times log2(10), rounded up, in bits; for precision 17 it gives
    // (3332+58)/59 = 57 bits.
    const uint32_t bitsRequired = (precision * 196 + 58) / 59;
    if (bits <= bitsRequired) return;
    // Rounded down, so no more than the surplus is removed; for example, 100 bits at precision 17
    // give 43*59/196 = 12 tens.
    const uint32_t tensRemovable = (bits - bitsRequired) * 59 / 196;
    if (tensRemovable == 0) return;
    *exponent += static_cast<int>(tensRemovable);
    DivideByPowerOfTen(significand, tensRemovable);
}

// Rounds the decimal digits (least significant first) half up to `precision`
// digits, dropping zeros this leaves at the bottom.
void RoundDigits(std::string* digits, int* exponent, uint32_t precision) {
    const size_t n = digits->size();
    if (n <= precision) return;
    size_t firstSignificant = n - precision;
    // The digit just below the kept ones decides the rounding. Under 5, the kept digits stay as
    // they are and only their low zeros are skipped.
    if ((*digits)[firstSignificant - 1] < '5') {
        while (firstSignificant < n && (*digits)[firstSignificant] == '0') ++firstSignificant;
    } else {
        // Rounding up carries through the low 9s, which become dropped zeros, and raises the first
        // digit that is not 9.
        for (size_t i = firstSignificant; i != n; ++i) {
            if ((*digits)[i] == '9') {
                ++firstSignificant;
            } else {
                ++(*digits)[i];
                break;
            }
        }
        // Every kept digit was 9. For example, 995 (digits "599") rounded to 2 digits becomes "1"
        // with the exponent raised by 3, which is 1000.
        if (firstSignificant == n) {  // carried through every digit
            *exponent += static_cast<int>(firstSignificant);
            *digits = "1";
            return;
        }
    }
    *exponent += static_cast<int>(firstSignificant);
    // Removes the rounded-off digits and the zeros below the first kept non-zero digit, and moves
    // their count into the exponent.
    digits->erase(0, firstSignificant);
}

void AppendExponent(int exponent, std::string* out) {
    out->push_back('E');
    out->push_back(exponent >= 0 ? '+' : '-');
    out->append(std::to_string(exponent >= 0 ? exponent : -exponent));
}

}  // namespace

void AppendIeeeFloatText(uint64_t bits, uint32_t mantissaBits, uint32_t exponentBits, uint32_t maxZeroPadding,
                         std::string* out) {
    // The sign bit sits just above the exponent field: bit 63 for a double, bit 31 for a float.
    const bool negative = ((bits >> (mantissaBits + exponentBits)) & 1) != 0;
    const uint64_t mantissa = bits & ((uint64_t{1} << mantissaBits) - 1);
    const uint32_t biased = static_cast<uint32_t>((bits >> mantissaBits) & ((uint64_t{1} << exponentBits) - 1));
    const uint32_t maxBiased = (1u << exponentBits) - 1;
    // An all-ones exponent means NaN or infinity; NaN is written without a sign.
    if (biased == maxBiased) {
        if (mantissa != 0) {
            out->append("NaN");
        } else {
            out->append(negative ? "-Inf" : "+Inf");
        }
        return;
    }
    if (negative) out->push_back('-');
    if (biased == 0 && mantissa == 0) {
        // The sign has already been written, so negative zero reads -0 or -0.0E+0.
        out->append(maxZeroPadding == 0 ? "0.0E+0" : "0");
        return;
    }
    // value = significand * 2^binaryExponent, made odd so the decimal expansion is exact and minimal.
    const int bias = static_cast<int>(maxBiased >> 1);
    // Subnormals (biased 0) have no implicit leading bit and use exponent 1 - bias.
    uint64_t significand = biased == 0 ? mantissa : mantissa | (uint64_t{1} << mantissaBits);
    int binaryExponent = (biased == 0 ? 1 : static_cast<int>(biased)) - bias - static_cast<int>(mantissaBits);
    // Removing factors of two keeps the later power of five minimal. The loop ends because the
    // significand is non-zero here.
    while ((significand & 1) == 0) {
        significand >>= 1;
        ++binaryExponent;
    }
    // Round-trip digit count: 23 mantissa bits give 2 + 24*59/196 = 9, and 52 bits give 2 +
    // 53*59/196 = 17.
    const uint32_t precision = 2 + (mantissaBits + 1) * 59 / 196;

    // Change 2^e to 10^e: N * 2^-k == N * 5^k * 10^-k.
    BigUnsigned exact(significand);
    int exponent = 0;
    // A positive binary exponent is a plain shift and leaves the decimal exponent at 0. A negative
    // one multiplies by 5^k and sets the exponent to -k; for example, 1*2^-1 becomes 5 * 10^-1.
    if (binaryExponent > 0) {
        exact.ShiftLeft(static_cast<uint32_t>(binaryExponent));
    } else if (binaryExponent < 0) {
        MultiplyByPowerOfFive(&exact, static_cast<uint32_t>(-binaryExponent));
        exponent = binaryExponent;
    }
    CutToPrecision(&exact, &exponent, precision);

    std::string digits;  // least significant first, without trailing zeros
    bool inTrail = true;
    // Trailing zero digits only raise the exponent, so 1200 yields digits "21" with exponent 2.
    while (!exact.IsZero()) {
        const uint32_t digit = exact.DivideBy(10);
        if (inTrail && digit == 0) {
            ++exponent;
        } else {
            digits.push_back(static_cast<char>('0' + digit));
            inTrail = false;
        }
    }
    RoundDigits(&digits, &exponent, precision);
    const uint32_t count = static_cast<uint32_t>(digits.size());

    // A zero maxZeroPadding always selects the exponent form.
    bool scientific = maxZeroPadding == 0;
    if (!scientific) {
        if (exponent >= 0) {
            // 765e3 reads 765000, unless that shows more digits than the value holds.
            scientific = static_cast<uint32_t>(exponent) > maxZeroPadding ||
                         count + static_cast<uint32_t>(exponent) > precision;
        } else {
            // This is the power of ten of the leading digit. For 0.005 (digits "5", exponent -3)
            // it is -3, so the text becomes scientific only when 3 exceeds maxZeroPadding.
            const int mostSignificant = exponent + static_cast<int>(count) - 1;
            scientific = mostSignificant < 0 && static_cast<uint32_t>(-mostSignificant) > maxZeroPadding;
        }
    }
    if (scientific) {
        // Writes the mantissa as d.ddd with at least one fraction digit, and the power adjusted
        // for the digits after the point; 0.5 prints 5.0E-1.
        out->push_back(digits[count - 1]);
        out->push_back('.');
        if (count == 1) {
            out->push_back('0');
        } else {
            for (uint32_t i = 1; i != count; ++i) out->push_back(digits[count - 1 - i]);
        }
        AppendExponent(exponent + static_cast<int>(count) - 1, out);
        return;
    }
    if (exponent >= 0) {
        for (uint32_t i = 0; i != count; ++i) out->push_back(digits[count - 1 - i]);
        out->append(static_cast<size_t>(exponent), '0');
        return;
    }
    // Counts the digits left of the point. At 0 or below, the text starts with "0." plus
    // -wholeDigits zeros; for example, 0.05 (digits "5", exponent -2) prints 0.05.
    const int wholeDigits = exponent + static_cast<int>(count);
    uint32_t i = 0;
    if (wholeDigits > 0) {
        for (; i != static_cast<uint32_t>(wholeDigits); ++i) out->push_back(digits[count - 1 - i]);
        out->push_back('.');
    } else {
        out->append("0.");
        out->append(static_cast<size_t>(-wholeDigits), '0');
    }
    for (; i != count; ++i) out->push_back(digits[count - 1 - i]);
}

}  // namespace lldb_debug
