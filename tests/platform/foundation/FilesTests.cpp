/*
 * Checks where the application's folders lie and how files are written, read and removed. Nearly
 * all tests work under the fixture's temporary home, which the home override makes the base of the
 * data, caches and temp folders. The write tests go through writeAtomically and then look at the
 * result on disk, so they cover contents, permissions and a failure halfway.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"
#include "foundation/Files.h"

namespace {

namespace files = fnd::files;

class FilesTest : public vtest::Fixture {};

TEST_F(FilesTest, FoldersLiveUnderTheHomeOverride) {
    EXPECT_EQ(files::dataFolder(), home() + "/data");
    EXPECT_EQ(files::cachesFolder(), home() + "/caches");
    EXPECT_EQ(files::tempFolder(), home() + "/tmp");
}

TEST_F(FilesTest, FoldersComeFromVantorHomeThenXDG) {
    // The fixture's override is dropped first so that the environment variables decide; it is put
    // back at the end from home().
    files::setHomeOverride({});
    vtest::EnvGuard env;
    env.set("VANTOR_HOME", "/srv/vantor");
    EXPECT_EQ(files::dataFolder(), "/srv/vantor/data");
    EXPECT_EQ(files::cachesFolder(), "/srv/vantor/caches");

    // Null removes the variable. The XDG folders are shared with other programs, so "vantor" is
    // added to them, whereas VANTOR_HOME belongs to the application and gets plain "data" and
    // "caches".
    env.set("VANTOR_HOME", nullptr);
    env.set("XDG_DATA_HOME", "/x/data");
    env.set("XDG_CACHE_HOME", "/x/cache");
    env.set("TMPDIR", "/x/tmp");
    EXPECT_EQ(files::dataFolder(), "/x/data/vantor");
    EXPECT_EQ(files::cachesFolder(), "/x/cache/vantor");
    // The user id keeps users of one TMPDIR apart: user 1000 would get /x/tmp/vantor-1000.
    EXPECT_EQ(files::tempFolder(), "/x/tmp/vantor-" + std::to_string(::getuid()));

    // With the XDG variables gone, their customary defaults below HOME apply.
    env.set("XDG_DATA_HOME", nullptr);
    env.set("XDG_CACHE_HOME", nullptr);
    env.set("HOME", "/home/someone");
    EXPECT_EQ(files::dataFolder(), "/home/someone/.local/share/vantor");
    EXPECT_EQ(files::cachesFolder(), "/home/someone/.cache/vantor");
    files::setHomeOverride(home());
}

TEST(FilesJoinTest, JoinsWithOneSlash) {
    struct Case {
        const char* a;
        const char* b;
        const char* joined;
    } cases[] = {
        {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a", "/b", "/a/b"}, {"/a//", "//b/c", "/a/b/c"},
        {"", "b", "b"},      {"/a", "", "/a"},     {"/", "b", "/b"},
    };
    // Slashes on both sides of the joint shrink to one, so "/a//" and "//b/c" give "/a/b/c". An
    // empty side adds no slash, and the root keeps its own.
    for (const auto& c : cases) EXPECT_EQ(files::join(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST_F(FilesTest, CreatesFoldersWithIntermediates) {
    const std::string deep = home() + "/one/two/three";
    EXPECT_TRUE(files::createDirectories(deep));
    EXPECT_TRUE(files::isDirectory(deep));
    EXPECT_TRUE(files::createDirectories(deep)) << "an existing folder is not an error";

    ASSERT_TRUE(files::writeAtomically(home() + "/file", "x"));
    // The parent of "sub" is a regular file, so no folder can be made there and the call reports
    // it.
    EXPECT_FALSE(files::createDirectories(home() + "/file/sub")) << "a file stands in the way";
    EXPECT_FALSE(files::isDirectory(home() + "/file/sub"));
}

TEST_F(FilesTest, WritesAtomicallyAndReadsBack) {
    const std::string path = home() + "/new/folder/settings.json";
    ASSERT_TRUE(files::writeAtomically(path, "first")) << "missing folders are created";
    EXPECT_EQ(files::readFile(path), "first");
    // The length 7 is given because a plain C string would end at the null byte after "sec".
    // Reading back all seven bytes shows that contents are treated as binary.
    ASSERT_TRUE(files::writeAtomically(path, std::string("sec\0ond", 7)));
    EXPECT_EQ(files::readFile(path), std::string("sec\0ond", 7));
    EXPECT_EQ(files::readFile(home() + "/missing"), std::nullopt);
    EXPECT_EQ(files::readFile(home()), std::nullopt) << "a folder is not a file";
}

TEST_F(FilesTest, AtomicWriteSetsTheExactModeDespiteTheUmask) {
    const std::string path = home() + "/secret";
    // This umask would cut 0644 down to 0600 in an ordinary create, so finding 0644 proves that
    // the mode is set explicitly.
    mode_t old = ::umask(0077);
    ASSERT_TRUE(files::writeAtomically(path, "a", 0644));
    ::umask(old);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    // The file exists with 0644 by now. The mode asked for in the newest write wins over the one
    // already on disk.
    ASSERT_TRUE(files::writeAtomically(path, "b", 0600));
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(FilesTest, AnInterruptedWriteLeavesTheOldContents) {
    const std::string path = home() + "/data.json";
    ASSERT_TRUE(files::writeAtomically(path, "old"));
    // Makes the next write fail, to show that the caller is told and that the old file stays
    // whole.
    files::failNextAtomicWriteForTesting(true);
    EXPECT_FALSE(files::writeAtomically(path, "new"));
    EXPECT_EQ(files::readFile(path), "old");
    // Armed once only.
    EXPECT_TRUE(files::writeAtomically(path, "new"));
    EXPECT_EQ(files::readFile(path), "new");
}

TEST_F(FilesTest, RemovesRecursively) {
    ASSERT_TRUE(files::writeAtomically(home() + "/tree/a/b/file", "x"));
    ASSERT_TRUE(files::writeAtomically(home() + "/tree/top", "y"));
    EXPECT_TRUE(files::exists(home() + "/tree/a/b/file"));
    EXPECT_TRUE(files::removeRecursively(home() + "/tree"));
    EXPECT_FALSE(files::exists(home() + "/tree"));
    EXPECT_TRUE(files::removeRecursively(home() + "/tree")) << "a missing path is not an error";

    // The same call also removes a single file, not just a folder tree.
    ASSERT_TRUE(files::writeAtomically(home() + "/single", "z"));
    EXPECT_TRUE(files::removeRecursively(home() + "/single"));
    EXPECT_FALSE(files::exists(home() + "/single"));
}

}  // namespace
