// The password store on a real Secret Service: gnome-keyring-daemon on a private bus of each test's own
// (tests/PrivateKeyring.h). Where no keyring daemon can run, these tests skip and say why.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PrivateKeyring.h"
#include "TestSupport.h"
#include "foundation/Files.h"
#include "foundation/Log.h"
#include "security/PasswordStore.h"

namespace keyringtest {
namespace {

using Backend = sec::PasswordStore::Backend;

// The service most tests store under, and two of its accounts. The store gives each of these
// accounts a readable label in the keyring, which ItemsAsAnotherClientSeesThem checks.
constexpr const char* kService = "vantorlumeno";
constexpr const char* kToken = "vantorLumenoDeviceToken";
constexpr const char* kUser = "vantorLumenoUserName";

// Gives each test a keyring and a folder under its own home, so a test can look at both places
// where a password might end up. The helpers open stores on that same folder, and opening a second
// store there is how the tests tell what was really kept from what a store only remembers.
class KeyringPasswordStoreTest : public vtest::Fixture {
  protected:
    void SetUp() override {
        Fixture::SetUp();
        // A skip in SetUp also keeps the test body from running, so the bodies may rely on a
        // running keyring.
        if (!keyring_.start()) GTEST_SKIP() << "no keyring daemon can run here: " << keyring_.whyNot();
        folder_ = fnd::files::join(home(), "keychain");
        // Set only after the start, when the address is known, and held in a member so that it
        // applies for the whole test.
        sessionBus_.emplace("DBUS_SESSION_BUS_ADDRESS", keyring_.busAddress().c_str());
    }

    // The file fallback is switched off, so a test meant for the keyring cannot pass by way of the
    // file. Other options, such as the testing hooks, are kept as the caller set them.
    std::unique_ptr<sec::PasswordStore> keyringStore(sec::PasswordStore::KeyringOptions options = {}) {
        options.fileWhenUnavailable = false;
        return std::make_unique<sec::PasswordStore>(folder_, std::move(options));
    }
    // Without keyring options the store works on the file alone. Tests use it to plant items for a
    // move and to see what the file holds.
    sec::PasswordStore fileStore() { return sec::PasswordStore(folder_); }

    // The keyring's answer to what was written and removed so far.
    fnd::ErrorPtr stored(sec::PasswordStore& store) {
        bool done = false;
        fnd::ErrorPtr error;
        // A write or remove can return before the keyring has answered. This waits for the
        // outstanding ones; a null error means that no refusal is left to report.
        store.whenStored([&](fnd::ErrorPtr e) {
            error = std::move(e);
            done = true;
        });
        EXPECT_TRUE(loop().runUntil([&] { return done; }, 30 * kRealTimeScale))
            << "the keyring did not answer";
        return error;
    }

    bool folderHoldsFiles() const {
        std::error_code ignored;
        // The error code overload makes a folder that was never created count as empty, where the
        // other one could throw.
        return std::filesystem::exists(folder_, ignored) && !std::filesystem::is_empty(folder_, ignored);
    }

    vtest::PrivateKeyring& keyring_ = vtest::PrivateKeyring::shared();
    std::optional<vtest::ScopedVariable> sessionBus_;
    std::string folder_;
};

TEST_F(KeyringPasswordStoreTest, KeepsItemsInTheKeyringAndNoneInAFile) {
    // Characters of two, three and four UTF-8 bytes, with quotes, a line break and a backslash.
    // The literal is split before the "e" because a hex escape takes every hex digit that follows
    // it, and \x9Fe would not fit in a char.
    const std::string nonASCII =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE2\x9C\x93 \xF0\x9F\x94\x91 \"q\"\n\\";
    {
        // The block ends this store's life before the next one is opened, so the later reads
        // cannot be answered from its memory.
        auto store = keyringStore();
        EXPECT_EQ(store->backend(), Backend::Keyring);
        EXPECT_EQ(store->read(kService, kToken), std::nullopt);
        ASSERT_TRUE(store->write(kService, kToken, "first"));
        ASSERT_TRUE(store->write(kService, kToken, "second"));
        ASSERT_TRUE(store->write(kService, kUser, nonASCII));
        ASSERT_TRUE(store->write("other", kUser, "same account, other service"));
        ASSERT_TRUE(store->write(kService, "vantorLumenoIdentityGuid", ""));
        ASSERT_TRUE(store->write(kService, "gone", "x"));
        ASSERT_TRUE(store->remove(kService, "gone"));
        // Removing an item that does not exist counts as success.
        ASSERT_TRUE(store->remove(kService, "never there"));
        // Writers on several threads at once; the last value of each item wins.
        std::vector<std::thread> writers;
        for (int t = 0; t < 4; ++t) {
            // Four threads write 40 different accounts between them, and each reads its value back
            // at once, without waiting for the keyring.
            writers.emplace_back([&store, t] {
                for (int i = 0; i < 10; ++i) {
                    const std::string account = "many-" + std::to_string(t) + "-" + std::to_string(i);
                    EXPECT_TRUE(store->write("many", account, account));
                    EXPECT_EQ(store->read("many", account), account);
                }
            });
        }
        for (auto& writer : writers) writer.join();
        // Refused on the spot and never queued: the report below stays free of errors and the
        // token keeps the value "second".
        EXPECT_FALSE(store->write(kService, kToken, "bad \xFF utf-8")) << "not UTF-8";
        EXPECT_FALSE(store->write(kService, "", "v"));
        EXPECT_EQ(stored(*store), nullptr);
        EXPECT_EQ(store->read(kService, kToken), "second") << "answered from memory";
    }
    // A store started anew reads what the keyring kept.
    auto again = keyringStore();
    EXPECT_EQ(again->read(kService, kToken), "second");
    EXPECT_EQ(again->read(kService, kUser), nonASCII);
    EXPECT_EQ(again->read("other", kUser), "same account, other service");
    EXPECT_EQ(again->read(kService, "vantorLumenoIdentityGuid"), std::optional<std::string>(""));
    EXPECT_EQ(again->read(kService, "gone"), std::nullopt);
    // All 40 items must have reached the keyring, not only the memory that the threads read from.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 10; ++i) {
            const std::string account = "many-" + std::to_string(t) + "-" + std::to_string(i);
            EXPECT_EQ(again->read("many", account), account);
        }
    EXPECT_FALSE(folderHoldsFiles());
    EXPECT_FALSE(fnd::files::exists(again->pathForService(kService)));
}

TEST_F(KeyringPasswordStoreTest, ItemsAsAnotherClientSeesThem) {
    auto store = keyringStore();
    ASSERT_TRUE(store->write(kService, kToken, "t-0123456789"));
    ASSERT_TRUE(store->write(kService, kUser, "kim@example.com"));
    ASSERT_TRUE(store->write(kService, "removed", "x"));
    ASSERT_TRUE(store->remove(kService, "removed"));
    // The look from outside comes only after the keyring has answered; before that, the writes
    // might still be under way.
    ASSERT_EQ(stored(*store), nullptr);

    EXPECT_EQ(keyring_.count(kService), 2u) << "secret-tool (libsecret-tools) lists the items of the service";
    const struct {
        const char* account;
        const char* label;
        const char* secret;
    } cases[] = {{kToken, "Vantor: device token", "t-0123456789"},
                 {kUser, "Vantor: user name", "kim@example.com"}};
    for (const auto& c : cases) {
        auto item = keyring_.item(kService, c.account);
        EXPECT_EQ(item["label"], c.label);
        EXPECT_EQ(item["secret"], c.secret);
        EXPECT_EQ(item["schema"], "com.vantorlumeno.Password");
        EXPECT_EQ(item["attribute.service"], kService);
        EXPECT_EQ(item["attribute.account"], c.account);
    }
}

TEST_F(KeyringPasswordStoreTest, MovesAFileStoreIntoTheKeyring) {
    {
        // An item the keyring holds already is newer than the file's (a move that stopped, then a
        // write): it stays.
        auto store = keyringStore();
        // Planted first, while no file exists, so that the move further down meets an account held
        // on both sides.
        ASSERT_TRUE(store->write(kService, "vantorLumenoDeviceId", "device in the keyring"));
        ASSERT_EQ(stored(*store), nullptr);
    }
    {
        // The file store is gone again before the keyring store opens the folder and moves its
        // items.
        auto file = fileStore();
        ASSERT_TRUE(file.write(kService, kToken, "from the file"));
        ASSERT_TRUE(file.write(kService, kUser, "kim@example.com"));
        ASSERT_TRUE(file.write("other", kUser, "\xC3\xA9t\xC3\xA9"));
        ASSERT_TRUE(file.write(kService, "vantorLumenoDeviceId", "device from the file"));
    }
    // Listening starts before the store is opened, so that what it logs during the move is caught
    // as well.
    fnd::LogCapture log;
    auto store = keyringStore();
    EXPECT_EQ(store->read(kService, kToken), "from the file");
    EXPECT_EQ(store->read("other", kUser), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(store->read(kService, "vantorLumenoDeviceId"), "device in the keyring");
    EXPECT_FALSE(folderHoldsFiles()) << "every item read back: the file store is gone";
    // The token, the user name and the device id; the last was there before and must not be
    // doubled.
    EXPECT_EQ(keyring_.count(kService), 3u);
    EXPECT_EQ(keyring_.count("other"), 1u);
    // The move may log what it does, but no record may contain a password or user name.
    for (const auto& record : log.records()) {
        EXPECT_EQ(record.message.find("from the file"), std::string::npos) << record.message;
        EXPECT_EQ(record.message.find("kim@"), std::string::npos) << record.message;
    }
}

TEST_F(KeyringPasswordStoreTest, AKeyringFailingHalfWayLeavesTheFileStore) {
    {
        auto file = fileStore();
        for (const char* account : {"a-first", "b-second", "c-third"})
            ASSERT_TRUE(file.write(kService, account, account));
    }
    // The file's exact content, to show later that neither the interrupted move nor a refused
    // write changed it.
    const auto before = fnd::files::readFile(fileStore().pathForService(kService));
    fnd::LogCapture log;
    sec::PasswordStore::KeyringOptions options;
    // Called with the number of items moved so far. Locking at 1 leaves one item in the keyring
    // and the other two only in the file, the state in which a careless clean-up would lose
    // passwords.
    options.afterMovedItemForTesting = [this](std::size_t moved) {
        if (moved == 1) {
            EXPECT_TRUE(keyring_.lock());
        }
    };
    {
        auto store = keyringStore(options);
        EXPECT_EQ(store->backend(), Backend::Keyring);
        // Nothing is lost: what did not move is still read, from the file's copy in memory.
        for (const char* account : {"a-first", "b-second", "c-third"})
            EXPECT_EQ(store->read(kService, account), account);
        EXPECT_EQ(fnd::files::readFile(store->pathForService(kService)), before)
            << "the file stays as it was";
        EXPECT_TRUE(log.contains("stopped after 1 items"));
        // The keyring stays locked: a write is not kept, and says so; it does not go to the file.
        auto written = store->write(kService, kToken, "session only");
        // The refusal comes back from the call itself, yet the value stays readable in this store.
        // That is why a caller has to look at the error and not at a later read.
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error()->code(), sec::PasswordStoreError::Locked);
        auto notKept = stored(*store);
        ASSERT_TRUE(notKept);
        EXPECT_EQ(notKept->code(), sec::PasswordStoreError::Locked);
        EXPECT_EQ(store->read(kService, kToken), "session only");
        EXPECT_EQ(fnd::files::readFile(store->pathForService(kService)), before);
    }
    // Unlocked at the next log-in, the next start finishes the move.
    ASSERT_TRUE(keyring_.unlock());
    // The second move finds one account in the keyring already and two still to be moved; the file
    // may go only when all three can be read.
    auto store = keyringStore();
    for (const char* account : {"a-first", "b-second", "c-third"})
        EXPECT_EQ(store->read(kService, account), account);
    EXPECT_EQ(store->read(kService, kToken), std::nullopt) << "it lasted for that run only";
    EXPECT_FALSE(folderHoldsFiles());
}

TEST_F(KeyringPasswordStoreTest, ALockedKeyringIsAnErrorNeverTheFile) {
    {
        auto store = keyringStore();
        ASSERT_TRUE(store->write(kService, kToken, "kept"));
        auto error = stored(*store);
        ASSERT_EQ(error, nullptr) << error->description();
    }
    // Locked after the first store is gone, so the new one has no remembered value and must ask
    // the keyring.
    ASSERT_TRUE(keyring_.lock());
    fnd::LogCapture log;
    auto store = keyringStore();
    EXPECT_EQ(store->backend(), Backend::Keyring);
    EXPECT_EQ(store->read(kService, kToken), std::nullopt) << "locked, and not unlocked";
    ASSERT_TRUE(store->keyringRefusal());
    EXPECT_EQ(store->keyringRefusal()->code(), sec::PasswordStoreError::Locked);
    // Known to be locked: each call says so itself, and its callback is not called as well.
    bool called = false;
    const auto heard = [&called](fnd::ErrorPtr) { called = true; };
    // A braced list is evaluated from left to right, so the write runs before the remove. Both
    // return their refusal directly.
    for (auto done :
         {store->write(kService, kUser, "kim@example.com", heard), store->remove(kService, kToken, heard)}) {
        ASSERT_FALSE(done);
        EXPECT_EQ(done.error()->code(), sec::PasswordStoreError::Locked);
        EXPECT_TRUE(sec::lastsForThisRunOnly(done.error()));
    }
    // The refusals were returned and no callback heard them, so this report still carries one. A
    // refusal that went to a callback is left out, as EachOperationHearsItsOwnOutcome shows.
    auto notKept = stored(*store);
    EXPECT_FALSE(called);
    ASSERT_TRUE(notKept);
    EXPECT_EQ(notKept->code(), sec::PasswordStoreError::Locked);
    EXPECT_EQ(store->read(kService, kUser), "kim@example.com") << "for this run";
    EXPECT_FALSE(folderHoldsFiles());
    EXPECT_GE(log.count(fnd::LogLevel::Error), 1u);

    ASSERT_TRUE(keyring_.unlock());
    // The remove took the token away from the other store's view only; a new store finds it in the
    // keyring.
    EXPECT_EQ(keyringStore()->read(kService, kToken), "kept") << "the refused remove removed nothing";
}

// Each write and remove hears its own keyring outcome; a report waits for the rest and carries only
// what no callback heard, so an earlier refusal never reaches a later waiter.
TEST_F(KeyringPasswordStoreTest, EachOperationHearsItsOwnOutcome) {
    auto store = keyringStore();
    ASSERT_EQ(store->backend(), Backend::Keyring);
    std::vector<std::string> heard;
    // Makes a callback that notes its name and outcome, for example "write kept" or "remove
    // refused" with the error code. The callbacks refer to the list above, which must outlive
    // them.
    auto record = [&heard](const char* what) {
        return [&heard, what](fnd::ErrorPtr error) {
            heard.push_back(std::string(what) +
                            (error ? " refused " + std::to_string(error->code()) : " kept"));
        };
    };
    ASSERT_TRUE(store->write(kService, kToken, "kept", record("write")));
    // Waiting here also ensures that the write's callback has run before the list is compared.
    EXPECT_EQ(stored(*store), nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"write kept"}));
    EXPECT_EQ(store->keyringRefusal(), nullptr);

    // Locked behind the store's back, and not unlocked when asked.
    ASSERT_TRUE(keyring_.lock());
    heard.clear();
    // The call succeeds because this store has not yet met the lock; the refusal can only come
    // later, through the callback. In ALockedKeyringIsAnErrorNeverTheFile the lock is known
    // beforehand and the call itself fails.
    ASSERT_TRUE(store->remove(kService, kToken, record("remove")));
    EXPECT_EQ(stored(*store), nullptr) << "the refusal went to the remove's own callback";
    EXPECT_EQ(heard, (std::vector<std::string>{"remove refused " +
                                               std::to_string(sec::PasswordStoreError::Locked)}));
    EXPECT_EQ(store->read(kService, kToken), std::nullopt) << "gone for this run";
    EXPECT_EQ(stored(*store), nullptr) << "a report with nothing of its own has nothing to say";

    ASSERT_TRUE(keyring_.unlock());
    EXPECT_EQ(keyringStore()->read(kService, kToken), "kept") << "the refused remove removed nothing";
}

// Calls made while the worker looks for a keyring, and then stored in the file store because none
// answers, hear the file store's outcome.
TEST_F(KeyringPasswordStoreTest, CallsQueuedBeforeTheFileFallbackHearTheFileStoresOutcome) {
    // With the daemon stopped the store has to fall back to the file, which the next step makes
    // unwritable.
    keyring_.stopDaemon();
    // The folder cannot be made: a plain file has its name.
    ASSERT_TRUE(fnd::files::writeAtomically(folder_, "not a folder"));
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    sec::PasswordStore::KeyringOptions options;
    // Holds the worker before it connects, so that both writes and the report are queued while the
    // backend is still undecided.
    options.beforeConnectingForTesting = [released] { released.wait(); };
    sec::PasswordStore store(folder_, options);
    fnd::ErrorPtr ownOutcome;
    bool ownHeard = false;
    // Accepted although it will fail, since at this moment nobody knows where the item will go.
    ASSERT_TRUE(store.write(kService, kToken, "queued", [&](fnd::ErrorPtr error) {
        ownOutcome = std::move(error);
        ownHeard = true;
    }));
    ASSERT_TRUE(store.write(kService, kUser, "queued too"));
    bool reported = false;
    fnd::ErrorPtr report;
    store.whenStored([&](fnd::ErrorPtr error) {
        report = std::move(error);
        reported = true;
    });
    // Only now may the worker go on; waiting for the report before this line would run into the
    // time limit.
    release.set_value();
    ASSERT_TRUE(loop().runUntil([&] { return reported; }, 30 * kRealTimeScale));
    // The loop waited only for the report, so this also checks the order: the write's own callback
    // must have run by then.
    ASSERT_TRUE(ownHeard);
    EXPECT_TRUE(ownOutcome) << "the file store could not write it";
    EXPECT_TRUE(report) << "the write without a callback of its own failed too";
    EXPECT_EQ(store.backend(), Backend::File);
}

TEST_F(KeyringPasswordStoreTest, WithoutASecretServiceTheFileStoreServesAndTheLogSaysSoOnce) {
    keyring_.stopDaemon();
    {
        fnd::LogCapture log;
        // Default options permit the fallback, unlike those of keyringStore().
        sec::PasswordStore store(folder_, sec::PasswordStore::KeyringOptions{});
        EXPECT_EQ(store.backend(), Backend::File);
        ASSERT_TRUE(store.write(kService, kToken, "in the file"));
        EXPECT_EQ(store.read(kService, kToken), "in the file");
        EXPECT_EQ(stored(store), nullptr);
        // Read through a separate store, so the value must come from the file and not from the
        // first store's memory.
        EXPECT_EQ(fileStore().read(kService, kToken), "in the file");
        std::size_t said = 0;
        // Each matching record adds 1, so the sum shows that the notice is neither missing nor
        // repeated, even after a write and reads.
        for (const auto& record : log.records())
            said += record.message.find("No keyring answers") != std::string::npos;
        EXPECT_EQ(said, 1u);
    }
    // Asked for and missing: an error, and the file is not touched.
    sec::PasswordStore::KeyringOptions forcedOptions;
    // Now the keyring is demanded: the backend stays Keyring although none answers, and writes are
    // refused.
    forcedOptions.fileWhenUnavailable = false;
    sec::PasswordStore forced(folder_, forcedOptions);
    EXPECT_EQ(forced.backend(), Backend::Keyring);
    EXPECT_EQ(forced.read(kService, kToken), "in the file") << "the file store's items are still read";
    auto written = forced.write(kService, kToken, "not kept");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error()->code(), sec::PasswordStoreError::Unavailable);
    // The refused value hides the file's older one in this store only; the last check finds the
    // file unchanged.
    EXPECT_EQ(forced.read(kService, kToken), "not kept") << "for this run";
    ASSERT_TRUE(forced.keyringRefusal());
    auto notKept = stored(forced);
    ASSERT_TRUE(notKept);
    EXPECT_EQ(fileStore().read(kService, kToken), "in the file");
}

TEST_F(KeyringPasswordStoreTest, VantorPasswordStoreChoosesTheSharedStore) {
    enum class Bus { WithAKeyring, WithoutOne, None };
    // With no choice set, the keyring is used if one answers and the file otherwise. "file" wins
    // even over a working keyring, and "keyring" holds even where there is no bus at all.
    const struct {
        const char* choice;
        Bus bus;
        Backend backend;
    } cases[] = {{nullptr, Bus::WithAKeyring, Backend::Keyring},  {"file", Bus::WithAKeyring, Backend::File},
                 {nullptr, Bus::WithoutOne, Backend::File},       {nullptr, Bus::None, Backend::File},
                 {"keyring", Bus::WithoutOne, Backend::Keyring},  {"keyring", Bus::None, Backend::Keyring},
                 {"keyring", Bus::WithAKeyring, Backend::Keyring}};
    for (const auto& c : cases) {
        // Starts the daemon again where an earlier case stopped it, so the cases do not depend on
        // their order.
        if (c.bus == Bus::WithAKeyring)
            ASSERT_TRUE(keyring_.start()) << keyring_.whyNot();
        else
            keyring_.stopDaemon();
        // No bus: neither the variable nor a bus socket in the runtime folder.
        std::optional<vtest::ScopedVariable> noBus, noSocket;
        // WithoutOne leaves the bus variable set and only stops the daemon. Here the bus itself
        // must not be found, so the runtime folder is pointed at the test's home as well.
        if (c.bus == Bus::None) {
            noBus.emplace("DBUS_SESSION_BUS_ADDRESS", nullptr);
            noSocket.emplace("XDG_RUNTIME_DIR", home().c_str());
        }
        vtest::ScopedVariable choice("VANTOR_PASSWORD_STORE", c.choice);
        // The variables have to be in place before this, because the next call of shared() makes
        // its choice from them. Without the reset it would keep the store chosen for the case
        // before.
        sec::PasswordStore::resetSharedAsAtStartForTesting();
        EXPECT_EQ(sec::PasswordStore::shared().backend(), c.backend)
            << (c.choice ? c.choice : "(unset)") << ", bus " << int(c.bus);
    }
    // Drops the store of the last case, so that later tests do not inherit one tied to this test's
    // keyring and folder.
    sec::PasswordStore::resetSharedForTesting();
}

}  // namespace
}  // namespace keyringtest
