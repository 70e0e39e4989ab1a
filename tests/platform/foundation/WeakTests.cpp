// The lifetime kit: weakBind and the weak-target overloads of timers and notification observers.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "foundation/Weak.h"

namespace {

class WeakTest : public vtest::Fixture {};

// Records each call as text, so a test can compare what ran and in which order. The base class is
// needed for weak_from_this().
struct Screen : std::enable_shared_from_this<Screen> {
    std::vector<std::string> calls;
    void refresh() { calls.push_back("refresh"); }
    void show(int page, const std::string& title) { calls.push_back(title + std::to_string(page)); }
    void tick(fnd::Timer&) { calls.push_back("tick"); }
};

TEST_F(WeakTest, CallsTheTargetWhileAliveAndNothingAfter) {
    auto screen = std::make_shared<Screen>();
    std::function<void(int, const std::string&)> withArguments = fnd::weakBind(screen, &Screen::show);
    // refresh() takes no parameters, so weakBind has to drop the two arguments that this signature
    // passes.
    std::function<void(int, const std::string&)> ignoringThem = fnd::weakBind(screen, &Screen::refresh);
    std::function<void(int)> byFunction =
        fnd::weakBind(screen->weak_from_this(), [](const std::shared_ptr<Screen>& self, int page) {
            // The function receives a shared_ptr, which holds the target for the length of the
            // call even if its last other owner lets go meanwhile.
            self->calls.push_back("page" + std::to_string(page));
        });
    std::function<void()> byReference = fnd::weakBind(screen, [](Screen& self) { self.refresh(); });
    withArguments(2, "p");
    ignoringThem(3, "q");
    byFunction(4);
    byReference();
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"p2", "refresh", "page4", "refresh"}));

    std::weak_ptr<Screen> gone = screen;
    screen.reset();
    // All four callbacks still exist here, so a strong reference in any of them would keep the
    // target from expiring.
    EXPECT_TRUE(gone.expired()) << "a bound callback never keeps its target alive";
    withArguments(5, "r");  // nothing happens, nothing crashes
    ignoringThem(6, "s");
    byFunction(7);
    byReference();
}

TEST_F(WeakTest, TimersAndObserversWithAWeakTargetStopWithIt) {
    auto screen = std::make_shared<Screen>();
    std::weak_ptr<Screen> weak = screen;
    auto timer = fnd::Timer::scheduled(1.0, true, weak, &Screen::tick);
    auto token = fnd::NotificationCenter::defaultCenter().addObserver("WeakTestNotice", nullptr, weak,
                                                                      &Screen::refresh);
    // A repeating timer of one second fires twice in two seconds, hence two ticks ahead of the
    // posted refresh.
    advance(2.0);
    fnd::NotificationCenter::defaultCenter().post("WeakTestNotice");
    EXPECT_EQ(screen->calls, (std::vector<std::string>{"tick", "tick", "refresh"}));

    screen.reset();
    EXPECT_TRUE(weak.expired()) << "neither the timer nor the registration keeps its target alive";
    advance(2.0);                                                     // fires into nothing
    fnd::NotificationCenter::defaultCenter().post("WeakTestNotice");  // posts into nothing
    // Losing the target does not invalidate a repeating timer; it stays valid and only the call is
    // skipped.
    EXPECT_TRUE(timer->isValid());
}

// A base that hands out its own shared_ptr, and a screen two classes down that names itself typed.
struct Controller : std::enable_shared_from_this<Controller> {
    virtual ~Controller() = default;
};
struct Base : Controller {};
// The shared_from_this() inherited from Controller would return a shared_ptr<Controller>.
// sharedSelf() and weakSelf() take the type from the this pointer instead, so the const method
// gets a shared_ptr<const Typed>.
struct Typed : Base {
    int page = 3;
    std::shared_ptr<Typed> self() { return fnd::sharedSelf(this); }
    std::shared_ptr<const Typed> constSelf() const { return fnd::sharedSelf(this); }
    std::weak_ptr<Typed> weak() { return fnd::weakSelf(this); }
};

TEST_F(WeakTest, TypedSelfNamesTheObjectAsItsOwnClass) {
    auto typed = std::make_shared<Typed>();
    std::shared_ptr<Typed> self = typed->self();
    EXPECT_EQ(self, typed);
    EXPECT_EQ(typed->constSelf()->page, 3);
    std::shared_ptr<Controller> asBase = typed->self();  // converts up where a base is wanted
    // The upcast pointer shares ownership of the same object and makes no copy.
    EXPECT_EQ(asBase.get(), typed.get());

    std::weak_ptr<Typed> weak = typed->weak();
    // self and asBase are owners as well, so both must let go first; otherwise resetting typed
    // would not destroy the object, and the expiry check below would fail.
    self.reset();
    asBase.reset();
    EXPECT_EQ(weak.lock(), typed);
    typed.reset();
    EXPECT_TRUE(weak.expired()) << "the weak self never keeps the object alive";

    // An object on the stack has no owner to refer to. weakSelf() answers with an empty pointer,
    // whereas the standard shared_from_this() would throw bad_weak_ptr.
    Typed unowned;  // not held by a shared_ptr: the weak self is empty
    EXPECT_TRUE(unowned.weak().expired());
}

}  // namespace
