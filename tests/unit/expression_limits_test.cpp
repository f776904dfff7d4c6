/*
 * Checks the limits put on expression text before evaluation, total length and bracket nesting,
 * where an empty result string means the text is accepted.
 */
#include "variables/expression_limits.h"

#include <gtest/gtest.h>

namespace {

using lldb_debug::ExpressionLimitViolation;
using lldb_debug::kMaxExpressionNesting;

TEST(ExpressionLimits, RefusesLengthAndNestingBeyondTheLimits) {
    // Exactly kMaxExpressionNesting parentheses around a literal is the deepest text accepted.
    const std::string deepest = std::string(kMaxExpressionNesting, '(') + "1" + std::string(kMaxExpressionNesting, ')');
    struct Case {
        const char* label;
        std::string text;
        size_t maxBytes;
        const char* violation;
    };
    // The byte limit is inclusive, and ( and [ share one depth count that closing brackets lower.
    // Brackets inside double- or single-quoted literals are skipped, and an escaped quote does not
    // end the literal.
    const Case cases[] = {
        {"empty", "", 10, ""},
        {"at the length limit", "1+1+1", 5, ""},
        {"one byte over", "1+1+1", 4, "expression too long: 5 bytes (limit 4)"},
        {"deepest accepted", deepest, 10000, ""},
        {"one level deeper", "[" + deepest + "]", 10000, "expression nested too deeply (limit 256)"},
        {"mixed brackets count together", std::string(200, '(') + std::string(57, '['), 10000,
         "expression nested too deeply (limit 256)"},
        {"closed brackets free their level", std::string(200, '(') + std::string(200, ')') + std::string(200, '('), 10000, ""},
        {"brackets in literals do not count", "\"" + std::string(300, '(') + "\" '(' '\\''", 10000, ""},
        {"escaped quote keeps the literal open", "\"\\\"" + std::string(300, '(') + "\"", 10000, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpressionLimitViolation(c.text, c.maxBytes), c.violation) << c.label;
}

}  // namespace
