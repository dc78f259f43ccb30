// Where the encoder library is looked for: the installed layout's private folder first, then
// beside the executable (the build tree), then the system's library path.
#include "engine/mp3_encoder.h"

#include <gtest/gtest.h>

namespace
{
struct CandidatesCase
{
    const char* what;
    const char* executableFolder;
    const char* privateFolder;
    const char* name;
    std::vector<std::string> expected;
};

TEST(EncoderLibrary, SearchOrder)
{
    const CandidatesCase cases[] = {
        {"installed layout",
         "/usr/bin",
         "../lib/x86_64-linux-gnu/sonoria",
         "liblame_enc.so",
         {"/usr/bin/../lib/x86_64-linux-gnu/sonoria/liblame_enc.so", "/usr/bin/liblame_enc.so",
          "liblame_enc.so"}},
        {"no private folder built in",
         "/opt/s/bin",
         "",
         "liblame_enc.so",
         {"/opt/s/bin/liblame_enc.so", "liblame_enc.so"}},
        // A failed look at /proc/self/exe must not turn into a look in the root folder.
        {"executable folder unknown", "", "../lib/sonoria", "liblame_enc.so", {"liblame_enc.so"}},
        {"a path stands as given",
         "/usr/bin",
         "../lib/sonoria",
         "/tmp/x/liblame_enc_notag.so",
         {"/tmp/x/liblame_enc_notag.so"}},
        {"relative path stands as given",
         "/usr/bin",
         "../lib/sonoria",
         "sub/liblame_enc.so",
         {"sub/liblame_enc.so"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncoderLibraryCandidates(c.executableFolder, c.privateFolder, c.name), c.expected)
            << c.what;
}
} // namespace
