/*
 * Checks an expression text against a byte limit and a bracket-nesting limit in one left-to-right
 * scan, returning the first reason found or an empty string.
 */
#include "variables/expression_limits.h"

namespace lldb_debug {

std::string ExpressionLimitViolation(const std::string& text, size_t maxBytes) {
    if (text.size() > maxBytes) {
        return "expression too long: " + std::to_string(text.size()) + " bytes (limit " + std::to_string(maxBytes) +
               ")";
    }
    // While inside a literal, quote holds its opening quote character. A closing bracket at depth
    // 0 is ignored, so ")(" ends at depth 1.
    int depth = 0;
    char quote = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != 0) {
            if (c == '\\') {
                ++i;  // the escaped character never closes the literal
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '[' || c == '{') {
            if (++depth > kMaxExpressionNesting) {
                return "expression nested too deeply (limit " + std::to_string(kMaxExpressionNesting) + ")";
            }
        } else if ((c == ')' || c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return "";
}

}  // namespace lldb_debug
