/*
 * Checks that QuoteCommandArgument wraps any path, even an empty one, in double quotes and
 * backslash-escapes backslashes, double quotes and backticks, while leaving single quotes as they
 * are.
 */
#include "session/command_quoting.h"

#include <gtest/gtest.h>

namespace {

TEST(QuoteCommandArgument, KeepsOneArgumentWhateverThePathHolds) {
    struct Case {
        const char* path;
        const char* quoted;
    };
    const Case cases[] = {
        {"/opt/kotlin/konan_lldb.py", R"("/opt/kotlin/konan_lldb.py")"},
        {R"(C:\Program Files\Huawei\konan_lldb.py)", R"("C:\\Program Files\\Huawei\\konan_lldb.py")"},
        {R"(/tmp/a "quoted" dir/x.py)", R"("/tmp/a \"quoted\" dir/x.py")"},
        {"/tmp/`1+1`/x.py", R"("/tmp/\`1+1\`/x.py")"},
        {"/tmp/it's/x.py", R"("/tmp/it's/x.py")"},
        {"", R"("")"},
    };
    // A failure prints the input path.
    for (const Case& c : cases) EXPECT_EQ(lldb_debug::QuoteCommandArgument(c.path), c.quoted) << c.path;
}

}  // namespace
