#include "services/JsonLinesFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ServicesTestSupport.h"
#include "TestSupport.h"

namespace {

class JsonLinesFileTest : public vtest::Fixture {};

TEST_F(JsonLinesFileTest, AppendsLinesToAPrivateFileUnderTheDataFolder) {
    svc::JsonLinesFile file("analytics", "hits.jsonl", 1024);
    EXPECT_EQ(file.path(), svctest::dataPath("analytics/hits.jsonl"));
    ASSERT_TRUE(file.append({R"({"a":1})", R"({"b":2})"}));
    ASSERT_TRUE(file.append({R"({"c":3})"}));
    EXPECT_EQ(fnd::files::readFile(file.path()), "{\"a\":1}\n{\"b\":2}\n{\"c\":3}\n");

    struct stat st {};
    ASSERT_EQ(::stat(file.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(JsonLinesFileTest, RotatesBeforePassingTheLimit) {
    svc::JsonLinesFile file("logs", "x.jsonl", 40);
    const std::string line(15, 'a');  // 16 bytes with its newline
    ASSERT_TRUE(file.append({line}));
    ASSERT_TRUE(file.append({line}));  // 32 bytes: still one file
    EXPECT_FALSE(fnd::files::exists(file.rotatedPath()));

    ASSERT_TRUE(file.append({"b"}));         // would reach 34: fits
    ASSERT_TRUE(file.append({"c" + line}));  // would pass 40: rotates first
    EXPECT_EQ(fnd::files::readFile(file.rotatedPath()), line + "\n" + line + "\nb\n");
    EXPECT_EQ(fnd::files::readFile(file.path()), "c" + line + "\n");

    ASSERT_TRUE(file.append({std::string(50, 'z')}));  // larger than the limit: a file of its own
    EXPECT_EQ(fnd::files::readFile(file.rotatedPath()), "c" + line + "\n");
    EXPECT_EQ(fnd::files::readFile(file.path()), std::string(50, 'z') + "\n");
}

TEST_F(JsonLinesFileTest, FailureIsReportedNotThrown) {
    // A file where the folder should be.
    ASSERT_TRUE(fnd::files::createDirectories(fnd::files::dataFolder()));
    ASSERT_TRUE(fnd::files::writeAtomically(svctest::dataPath("blocked"), "x"));
    svc::JsonLinesFile file("blocked", "x.jsonl", 1024);
    EXPECT_FALSE(file.append({"{}"}));
}

}  // namespace
