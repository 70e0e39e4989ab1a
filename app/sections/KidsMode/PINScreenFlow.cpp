/*
 * Runs one request at a time through a small state machine. A public call checks that the flow is
 * idle, turns it busy and sends; the reply comes back through answer(), which makes the flow idle
 * again on the main thread before handing the result over. The PIN check and the plain settings
 * read share read(). The wrong-PIN count is kept by KidsModeExitBackOff, not by the flow, and a
 * repeating timer passes the remaining wait on to the client.
 */
#include "KidsMode/PINScreenFlow.h"

#include <cstdio>

#include "API/VLHTTPClient.h"
#include "KidsMode/KidsModeExitBackOff.h"
#include "Model/ProfileManager.h"
#include "Utilities/VLAppEnvironment.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "foundation/Weak.h"

namespace {

double flowNow() {
    return VLAppEnvironment::current().clock().now();
}

}  // namespace

std::shared_ptr<PINScreenFlow> PINScreenFlow::create(std::weak_ptr<PINScreenFlowClient> client) {
    return std::shared_ptr<PINScreenFlow>(new PINScreenFlow(std::move(client)));
}

// Only the busy side writes the state. The way back is left to resume(), so reporting the end of a
// request does not reopen a flow that was finished meanwhile.
void PINScreenFlow::setBusy(bool busy) {
    if (busy) state_ = State::Busy;
    if (auto client = client_.lock()) client->pinFlowBusyChanged(busy);
}

// The order matters: resume() and the busy notice come before `deliver`, so the callback can start
// another request at once or set a state of its own, as checkPIN does.
void PINScreenFlow::answer(std::weak_ptr<PINScreenFlow> weak, std::function<void(PINScreenFlow&)> deliver) {
    fnd::dispatchMain([weak, deliver = std::move(deliver)] {
        auto self = weak.lock();
        if (!self) return;
        self->resume();
        self->setBusy(false);
        deliver(*self);
    });
}

// Done is left alone, so a reply that arrives after finish() does not make the flow idle again.
void PINScreenFlow::resume() {
    if (state_ == State::Busy) state_ = State::Idle;
}

bool PINScreenFlow::readSettings(
    std::function<void(std::shared_ptr<KidsModeConfiguration>, fnd::ErrorPtr)> done) {
    return read([done = std::move(done)](PINScreenFlow&, std::shared_ptr<KidsModeConfiguration> configuration,
                                         fnd::ErrorPtr error) { done(std::move(configuration), error); });
}

bool PINScreenFlow::read(
    std::function<void(PINScreenFlow&, std::shared_ptr<KidsModeConfiguration>, fnd::ErrorPtr)> deliver) {
    if (!isIdle()) return false;
    setBusy(true);
    std::weak_ptr<PINScreenFlow> weak = weak_from_this();
    // Read afresh every time: the settings change on the server.
    ProfileManager::getKidsModeConfiguration([weak, deliver = std::move(deliver)](
                                                 std::shared_ptr<KidsModeConfiguration> configuration,
                                                 fnd::ErrorPtr error) {
        answer(weak,
               [deliver, configuration, error](PINScreenFlow& flow) { deliver(flow, configuration, error); });
    });
    return true;
}

bool PINScreenFlow::checkPIN(const std::string& pin, std::function<void(Check, fnd::ErrorPtr)> done) {
    if (waitRemaining() > 0) return false;
    // The stored PIN lives only in this comparison.
    return read([pin, done = std::move(done)](PINScreenFlow& flow,
                                              std::shared_ptr<KidsModeConfiguration> configuration,
                                              fnd::ErrorPtr error) {
        Check outcome;
        if (error || !configuration) {
            // A reply with neither settings nor an error is a failed read, not a way out.
            outcome = Check::Failed;
        } else {
            // value_or returns a temporary, which this const reference keeps alive to the end of
            // the block. A missing PIN and an empty one both end up as NoPIN.
            const std::string& stored = configuration->kidsModePIN().value_or(std::string());
            outcome = stored.empty() ? Check::NoPIN : stored == pin ? Check::Match : Check::Wrong;
        }
        // By now the client has been told that the request is over. The Failed case sets the state
        // back without a second notice, so the client is no longer busy while requests are still
        // refused.
        switch (outcome) {
            case Check::Failed:
                // Held until the user has seen the alert.
                flow.state_ = State::Busy;
                break;
            case Check::NoPIN:
            case Check::Match:
                KidsModeExitBackOff::reset();
                flow.finish();
                break;
            case Check::Wrong:
                KidsModeExitBackOff::recordFailure(flowNow());
                break;
        }
        done(outcome, error);
    });
}

bool PINScreenFlow::save(const KidsModeConfiguration& configuration,
                         std::function<void(fnd::ErrorPtr)> done) {
    if (!isIdle()) return false;
    setBusy(true);
    std::weak_ptr<PINScreenFlow> weak = weak_from_this();
    const auto sent = ProfileManager::setKidsModeConfiguration(
        configuration, [weak, done = std::move(done)](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
            answer(weak, [done, error](PINScreenFlow&) { done(error); });
        });
    // Nothing was sent, so no reply will undo the busy state; it is undone here, in the same order
    // as in answer().
    if (!sent) {
        resume();
        setBusy(false);
        std::printf("PIN validation error: %s\n", sent.error()->description().c_str());
        std::fflush(stdout);
        return false;
    }
    return true;
}

bool PINScreenFlow::signIn(const std::string& password, std::function<void(fnd::ErrorPtr)> done) {
    auto client = VLHTTPClient::sharedClient();
    if (!isIdle() || !client) return false;
    setBusy(true);
    std::weak_ptr<PINScreenFlow> weak = weak_from_this();
    client->loginLastSubscriberWithPassword(
        password, [weak, done = std::move(done)](fnd::ErrorPtr error, std::shared_ptr<fnd::Object>) {
            answer(weak, [done, error](PINScreenFlow&) { done(error); });
        });
    return true;
}

double PINScreenFlow::waitRemaining() const {
    return KidsModeExitBackOff::remaining(flowNow());
}

// Each tick runs this whole method again. With 3 s left, the first call reports 3 and creates the
// timer, the ticks report about 2 and 1, and the tick that finds nothing left stops the timer
// before its last report.
void PINScreenFlow::followWait() {
    const double left = waitRemaining();
    if (left <= 0) {
        if (waitTimer_) waitTimer_->invalidate();
        waitTimer_.reset();
    } else if (!waitTimer_) {
        waitTimer_ = fnd::Timer::scheduled(1, true, fnd::weakSelf(this),
                                           [](PINScreenFlow& self, fnd::Timer&) { self.followWait(); });
    }
    if (auto client = client_.lock()) client->pinFlowWaitChanged(left);
}

void PINScreenFlow::endWait() {
    KidsModeExitBackOff::reset();
}
