/*
 * Gives store tests a model, a fixture that opens a stack on a file, and a checker for change
 * reports. The fixture's SetUp builds the path and opens the stack; its helpers then insert
 * objects into whichever context the caller passes, and leave saving to the test. The background
 * save helper runs the queues until its completion has been seen. The checker takes a snapshot of
 * a controller when it is constructed, collects the reports between the will and did calls, and at
 * the did call rebuilds the new content from the snapshot before taking the next one. It therefore
 * has to see each change of content from its construction on.
 */
#pragma once
// A small catalogue-like model, a stack in the test's temporary home, and a fetched-results delegate
// that replays every reported batch on the previous content (as a table's batch update would) and
// checks that it gives the controller's new content.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/Files.h"
#include "store/Context.h"
#include "store/FetchedResultsController.h"
#include "store/Model.h"
#include "store/Object.h"
#include "store/Stack.h"

namespace storetest {

// A typed wrapper, as the app's entity classes are.
class Item : public store::Object {
  public:
    std::string title() const { return stringValue("title"); }
    void setTitle(const std::string& t) { setValue("title", t); }
    // The two counters live in the C++ object and not in an attribute, so they tell how often the
    // hooks ran on this very wrapper and are not stored with the item.
    int awakenedFromInsert = 0;
    int refreshed = 0;

  protected:
    void awakeFromInsert() override { ++awakenedFromInsert; }
    void didRefresh() override { ++refreshed; }
};

// The two parameters vary independently, so a test can open one file with a new version number,
// with a further Item attribute, or with both, as in reopen(makeModel(2, true)).
inline std::shared_ptr<store::Model> makeModel(int version = 1, bool extraAttribute = false) {
    using store::AttributeType;
    auto model = store::Model::create("Library", version);
    // Qualifiers such as indexed() and required() follow the attribute they belong to, so the
    // order within the chain matters. The last argument of a relationship names its other end:
    // "items" here and "channel" in Item have to name each other.
    model->addEntity("Channel")
        .addAttribute("guid", AttributeType::String)
        .indexed()
        .addAttribute("title", AttributeType::String)
        .addAttribute("ttlExpiration", AttributeType::Date)
        .addAttribute("totalResults", AttributeType::Integer32)
        .addToMany("items", "Item", "channel");
    // The reference is kept for the optional attribute below and last used before the next
    // addEntity call, so it does not depend on where the model keeps its entities.
    auto& item = model->addEntity("Item");
    item.setObjectClass<Item>()
        .addAttribute("itemID", AttributeType::String)
        .unique()
        .addAttribute("guid", AttributeType::String)
        .indexed()
        .addAttribute("title", AttributeType::String)
        .addAttribute("keywords", AttributeType::String)
        .addAttribute("category", AttributeType::String)
        .addAttribute("section", AttributeType::String)
        .addAttribute("indexInChannel", AttributeType::Integer32)
        .required()
        .defaultValue(0)
        .addAttribute("bookmark", AttributeType::Integer64)
        .addAttribute("rating", AttributeType::Double)
        .addAttribute("isInWatchlist", AttributeType::Boolean)
        .defaultValue(false)
        .addAttribute("pubDate", AttributeType::Date)
        .addAttribute("thumbnailsData", AttributeType::Binary)
        .addAttribute("audioTracks", AttributeType::Transformable)
        .addAttribute("touch", AttributeType::Integer64)
        .addToOne("channel", "Channel", "items");
    if (extraAttribute) item.addAttribute("extra", AttributeType::String);
    // Note and Owner cover rules that Channel and Item leave out: a required attribute without a
    // default value, and a relationship whose delete rule is Cascade.
    model->addEntity("Note")
        .addAttribute("text", AttributeType::String)
        .required()
        .addToOne("owner", "Owner", "notes");
    model->addEntity("Owner").addToMany("notes", "Note", "owner", store::DeleteRule::Cascade);
    return model;
}

// Whether this process still has `path` open (also after it was deleted).
inline bool processHasOpen(const std::string& path) {
    // If the directory cannot be opened, the iterator starts at its end and the answer is false. A
    // link that cannot be read gives an empty target, which matches no real path.
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ignored)) {
        const std::string target = std::filesystem::read_symlink(entry.path(), ignored).string();
        // Linux appends " (deleted)" to the link's target once the file has been unlinked while a
        // descriptor still refers to it.
        if (target == path || target == path + " (deleted)") return true;
    }
    return false;
}

class StoreTest : public vtest::Fixture {
  protected:
    explicit StoreTest(vtest::Queues queues = vtest::Queues::Deterministic) : Fixture(queues) {}

    void SetUp() override {
        Fixture::SetUp();
        // path_ has to be set before open(), which reads it, and after the base SetUp, which comes
        // first so that home() can be used.
        path_ = fnd::files::join(home(), "store/Library.sqlite");
        stack_ = open(makeModel());
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so main() and save() are
        // not reached with a null stack_.
        ASSERT_TRUE(stack_);
    }

    void TearDown() override {
        // stack_ is null when opening failed. Otherwise the work still queued after invalidate()
        // runs while the stack object exists, and before the base fixture is taken down.
        if (stack_) stack_->invalidate();
        runUntilIdle();
        stack_.reset();
        Fixture::TearDown();
    }

    // The default for checkpointPages is read from a fresh StackConfiguration, so tests that don't
    // pass it follow the store's own default. The path is the fixture's, hence a second call opens
    // the same file.
    std::shared_ptr<store::Stack> open(std::shared_ptr<store::Model> model,
                                       int checkpointPages = store::StackConfiguration().checkpointPages) {
        auto stack = store::Stack::create(
            {.model = std::move(model), .storePath = path_, .checkpointPages = checkpointPages});
        // The streamed message is evaluated on failure alone, so error() is not asked of a
        // successful result. The caller then gets null and has to check for it.
        EXPECT_TRUE(stack) << stack.error()->localizedDescription();
        return stack.valueOr(nullptr);
    }

    // Closes the stack and opens the same file again.
    void reopen(std::shared_ptr<store::Model> model = makeModel()) {
        // The old stack object lives until the assignment two lines down, after the new one has
        // been opened. Closing therefore rests on invalidate() and the idle run, not on
        // destruction.
        stack_->invalidate();
        runUntilIdle();
        stack_ = open(std::move(model));
        ASSERT_TRUE(stack_);
    }

    // The reference belongs to the current stack; after reopen() it has to be fetched anew.
    store::Context& main() { return *stack_->mainContext(); }

    std::shared_ptr<store::Object> addChannel(store::Context& ctx, const std::string& guid) {
        auto channel = ctx.insert("Channel");
        channel->setValue("guid", guid);
        channel->setValue("title", "Channel " + guid);
        return channel;
    }

    std::shared_ptr<store::Object> addItem(store::Context& ctx, const std::shared_ptr<store::Object>& channel,
                                           const std::string& guid, int index) {
        auto item = ctx.insert("Item");
        // itemID is the model's unique attribute, so the channel's guid goes in front: guid "x"
        // becomes "a-x" in channel "a" and "none-x" without a channel. Items of two channels can
        // thus share a guid.
        item->setValue("itemID", (channel ? channel->stringValue("guid") : std::string("none")) + "-" + guid);
        item->setValue("guid", guid);
        item->setValue("title", "Title " + guid);
        item->setValue("indexInChannel", index);
        if (channel) item->setRelated("channel", channel);
        return item;
    }

    // Runs a background save to its end (merge and completion included).
    std::pair<bool, fnd::ErrorPtr> save(store::Stack::Block block) {
        // The optional tells a completion that never ran from one that reported failure. The
        // lambda refers to this local variable, so the queues have to be run to idle before the
        // method returns.
        std::optional<std::pair<bool, fnd::ErrorPtr>> result;
        stack_->backgroundSave(std::move(block), [&](bool saved, fnd::ErrorPtr error) {
            result = {saved, error};
        });
        runUntilIdle();
        EXPECT_TRUE(result.has_value());
        return result.value_or(std::pair<bool, fnd::ErrorPtr>{false, nullptr});
    }

    static std::vector<std::string> strings(const std::vector<std::shared_ptr<store::Object>>& objects,
                                            const char* key = "guid") {
        std::vector<std::string> out;
        for (const auto& o : objects) out.push_back(o->stringValue(key));
        return out;
    }

    std::string path_;
    std::shared_ptr<store::Stack> stack_;
};

// Records the reports of a controller and checks each batch against the controller's new content.
class BatchChecker : public store::FetchedResultsControllerDelegate {
  public:
    // One flat record serves the four kinds of call. Fields that a call does not supply keep their
    // defaults, and for a section guid holds the section's name.
    struct Report {
        std::string kind;  // "will", "did", "section", "object"
        store::ChangeType type{};
        std::optional<store::IndexPath> from, to;
        std::size_t section = 0;
        std::string guid;
        // Used here for its address alone, to tell whether two places hold the same object.
        const store::Object* object = nullptr;
    };

    // The controller should already hold its first content: the first batch is applied to what is
    // remembered here.
    explicit BatchChecker(const store::FetchedResultsController& frc) { remember(frc); }

    void controllerWillChangeContent(store::FetchedResultsController&) override {
        EXPECT_FALSE(inBatch_);
        inBatch_ = true;
        // batch_ starts afresh with each batch, while reports goes on growing so that a test can
        // look at the whole sequence, the will and did entries included.
        batch_.clear();
        reports.push_back(report("will"));
    }
    void controllerDidChangeSection(store::FetchedResultsController&, const store::SectionInfo& section,
                                    std::size_t index, store::ChangeType type) override {
        EXPECT_TRUE(inBatch_);
        Report r = report("section", type);
        r.section = index;
        r.guid = section.name();
        reports.push_back(r);
        batch_.push_back(r);
    }
    void controllerDidChangeObject(store::FetchedResultsController&,
                                   const std::shared_ptr<store::Object>& object,
                                   std::optional<store::IndexPath> from, store::ChangeType type,
                                   std::optional<store::IndexPath> to) override {
        EXPECT_TRUE(inBatch_);
        Report r = report("object", type);
        r.from = from;
        r.to = to;
        // The guid is copied at the time of the report, so lines() does not depend on what happens
        // to the object later.
        r.guid = object->stringValue("guid");
        r.object = object.get();
        reports.push_back(r);
        batch_.push_back(r);
    }
    void controllerDidChangeContent(store::FetchedResultsController& frc) override {
        EXPECT_TRUE(inBatch_);
        inBatch_ = false;
        reports.push_back(report("did"));
        ++batches;
        // The order matters: apply() needs the content from before the batch, which remember()
        // replaces. A failed assertion in apply() returns from apply() alone, so the next batch
        // still starts from the controller's real content.
        apply(frc);
        remember(frc);
    }

    // The objects' report lines of all batches, e.g. "delete 0.2 b", "insert 0.1 x".
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        // Section and row joined by a dot, so section 0, row 2 gives "0.2". The path has to be
        // present: inserts need their new path, deletes and updates their old one, moves both.
        auto path = [](const std::optional<store::IndexPath>& p) {
            return std::to_string(p->section) + "." + std::to_string(p->row);
        };
        for (const auto& r : reports) {
            if (r.kind == "section") {
                out.push_back(std::string(r.type == store::ChangeType::Insert ? "insert" : "delete") +
                              " section " + std::to_string(r.section) + " " + r.guid);
            } else if (r.kind == "object") {
                switch (r.type) {
                    case store::ChangeType::Insert:
                        out.push_back("insert " + path(r.to) + " " + r.guid);
                        break;
                    case store::ChangeType::Delete:
                        out.push_back("delete " + path(r.from) + " " + r.guid);
                        break;
                    case store::ChangeType::Move:
                        out.push_back("move " + path(r.from) + " " + path(r.to) + " " + r.guid);
                        break;
                    case store::ChangeType::Update:
                        // An update is printed with its old path. If the row above 0.3 was deleted
                        // in the same batch, the line still says "update 0.3", although the object
                        // now stands at 0.2.
                        out.push_back("update " + path(r.from) + " " + r.guid);
                        break;
                }
            }
        }
        return out;
    }

    std::vector<Report> reports;
    int batches = 0;

    static Report report(std::string kind, store::ChangeType type = store::ChangeType::Insert) {
        Report r;
        r.kind = std::move(kind);
        r.type = type;
        return r;
    }

  private:
    using Sections = std::vector<std::vector<const store::Object*>>;

    static Sections contentOf(const store::FetchedResultsController& frc) {
        Sections out;
        for (const auto& s : frc.sections()) {
            // A section without objects still gets its empty entry, so indices here agree with the
            // controller's section indices.
            out.emplace_back();
            for (const auto& o : s->objects()) out.back().push_back(o.get());
        }
        return out;
    }

    void remember(const store::FetchedResultsController& frc) {
        content_ = contentOf(frc);
        for (const auto& s : frc.sections()) {
            // keep_ is added to and not pruned: were an old object freed, a new one could get its
            // address and pass for it in the comparisons.
            for (const auto& o : s->objects()) keep_.push_back(o);
        }
    }

    // Batch semantics: deletes and move sources address the old content, inserts and move destinations
    // the new one.
    void apply(const store::FetchedResultsController& frc) {
        // Example: old rows a, b, c and new rows x, a, c, reported as delete 0.1 and insert 0.0.
        // Flagging b leaves a, c; placing x at row 0 gives x, a, c, which is then compared with
        // expected.
        Sections expected = contentOf(frc);
        // Removals are flagged and not carried out at once, so that later reports of the batch can
        // still be looked up by their old index paths.
        std::vector<bool> sectionDeleted(content_.size(), false);
        std::vector<std::vector<bool>> rowRemoved;
        for (const auto& s : content_) rowRemoved.emplace_back(s.size(), false);
        std::vector<std::pair<store::IndexPath, const store::Object*>> placed;
        std::vector<bool> sectionInserted(expected.size(), false);
        for (const auto& r : batch_) {
            if (r.kind == "section") {
                if (r.type == store::ChangeType::Delete) {
                    ASSERT_LT(r.section, content_.size());
                    sectionDeleted[r.section] = true;
                } else {
                    ASSERT_LT(r.section, expected.size());
                    sectionInserted[r.section] = true;
                }
                continue;
            }
            if (r.type == store::ChangeType::Delete || r.type == store::ChangeType::Move) {
                ASSERT_LT(r.from->section, content_.size());
                ASSERT_LT(r.from->row, content_[r.from->section].size());
                ASSERT_FALSE(rowRemoved[r.from->section][r.from->row]) << "row removed twice";
                rowRemoved[r.from->section][r.from->row] = true;
            }
            if (r.type == store::ChangeType::Update || r.type == store::ChangeType::Move ||
                r.type == store::ChangeType::Delete) {
                ASSERT_LT(r.from->section, content_.size());
                ASSERT_LT(r.from->row, content_[r.from->section].size());
                EXPECT_EQ(content_[r.from->section][r.from->row], r.object) << "old index path of " << r.guid;
            }
            // An updated row is not placed anew. It has to arrive at its new path through the rows
            // that remain, so both of its paths are checked against the two contents.
            if (r.type == store::ChangeType::Update) {
                ASSERT_TRUE(r.to.has_value());
                ASSERT_LT(r.to->section, expected.size());
                ASSERT_LT(r.to->row, expected[r.to->section].size());
                EXPECT_EQ(expected[r.to->section][r.to->row], r.object) << "new index path of " << r.guid;
            }
            if (r.type == store::ChangeType::Insert || r.type == store::ChangeType::Move) {
                placed.push_back({*r.to, r.object});
            }
        }
        // Old sections that remain, with their remaining rows, in order.
        std::vector<std::vector<const store::Object*>> remaining;
        for (std::size_t s = 0; s < content_.size(); ++s) {
            // The rows of a deleted section go with it, whether or not the batch also reported
            // them one by one.
            if (sectionDeleted[s]) continue;
            remaining.emplace_back();
            for (std::size_t r = 0; r < content_[s].size(); ++r) {
                if (!rowRemoved[s][r]) remaining.back().push_back(content_[s][r]);
            }
        }
        // This equality also keeps the loop below in bounds: the places not taken by inserted
        // sections are then exactly as many as the remaining sections that next walks through.
        ASSERT_EQ(remaining.size() + std::count(sectionInserted.begin(), sectionInserted.end(), true),
                  expected.size())
            << "section counts disagree";
        Sections built;
        std::size_t next = 0;
        for (std::size_t j = 0; j < expected.size(); ++j) {
            if (sectionInserted[j]) {
                built.push_back(expected[j]);  // a new section arrives whole
                continue;
            }
            built.push_back(remaining[next++]);
        }
        // Place inserts and move destinations by ascending new index path.
        std::sort(placed.begin(), placed.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        // Ascending order makes each path valid when its turn comes. With a in place, x for row 0
        // and y for row 2 give x, a and then x, a, y; taken the other way round, row 2 would lie
        // past the end.
        for (const auto& [path, object] : placed) {
            ASSERT_LT(path.section, built.size());
            ASSERT_FALSE(sectionInserted[path.section]) << "row reported inside an inserted section";
            auto& rows = built[path.section];
            // A row equal to the current count is allowed and appends.
            ASSERT_LE(path.row, rows.size());
            rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(path.row), object);
        }
        ASSERT_EQ(built.size(), expected.size());
        for (std::size_t s = 0; s < built.size(); ++s) {
            // The counts are compared first because the loop below indexes both lists by the same
            // row.
            ASSERT_EQ(built[s].size(), expected[s].size()) << "row count of section " << s;
            for (std::size_t r = 0; r < built[s].size(); ++r) {
                EXPECT_EQ(built[s][r], expected[s][r]) << "object at " << s << "." << r;
            }
        }
    }

    bool inBatch_ = false;
    // The controller's content as of construction or the last finished batch, which old index
    // paths refer to.
    Sections content_;
    std::vector<Report> batch_;
    std::vector<std::shared_ptr<store::Object>> keep_;  // keeps addresses of old objects unique
};

}  // namespace storetest
