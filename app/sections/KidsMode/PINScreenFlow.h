#pragma once
// The requests of a Family PIN screen, without its views: the PIN check against the settings on the
// server, the wrong-PIN wait, the settings read and save, and the sign-in with the account password.
// One request at a time: each is refused (false, nothing sent) unless the flow is idle, and every
// request is refused once the screen's work is done. The client (the screen, held weakly) hears when
// a request makes it busy and when its reply has come, and the wait second by second; every reply
// comes on the main thread, after the busy state has ended, and only while the flow lives.
//
//   flow_ = PINScreenFlow::create(fnd::weakSelf(this));
//   flow_->checkPIN("1234", [weak](PINScreenFlow::Check outcome, fnd::ErrorPtr error) { ... });
//   flow_->save(KidsModeConfiguration(false, "1234"), [weak](fnd::ErrorPtr error) { ... });
//   flow_->finish();   // done: nothing more is sent
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "foundation/Error.h"

namespace fnd {
class Timer;
}
class KidsModeConfiguration;

class PINScreenFlowClient {
  public:
    virtual ~PINScreenFlowClient() = default;
    // A request is under way (the spinner, and the screen takes no touches), or it has answered.
    virtual void pinFlowBusyChanged(bool busy) = 0;
    // Seconds left of the wrong-PIN wait, 0 once it is over; every second while it runs.
    virtual void pinFlowWaitChanged(double remaining) {}
};

class PINScreenFlow : public std::enable_shared_from_this<PINScreenFlow> {
  public:
    enum class State {
        Idle,
        Busy,  // a request is under way, or a failed check waits for resume()
        Done,  // the screen's work is done
    };
    // What a PIN check found.
    enum class Check {
        Failed,  // the settings could not be read (also a reply with neither settings nor an error)
        NoPIN,   // none is stored: any PIN lets the user out
        Match,
        Wrong,
    };

    static std::shared_ptr<PINScreenFlow> create(std::weak_ptr<PINScreenFlowClient> client);

    State state() const { return state_; }
    bool isIdle() const { return state_ == State::Idle; }
    // The screen's work is done: every further request is refused.
    void finish() { state_ = State::Done; }
    // After a failed check, once the user has seen its alert: requests are taken again.
    void resume();

    // Reads the Family settings afresh: (settings, nothing), (nothing, the error), or (nothing,
    // nothing) for a reply that is not a settings reply.
    bool readSettings(std::function<void(std::shared_ptr<KidsModeConfiguration>, fnd::ErrorPtr)> done);
    // Compares `pin` with the PIN in freshly read settings; also refused while the wait lasts. A wrong
    // PIN counts towards the wait; a match, or no PIN stored, ends the wait and the flow (Done). A
    // failed read keeps the flow busy until resume().
    bool checkPIN(const std::string& pin, std::function<void(Check, fnd::ErrorPtr)> done);
    // Stores the settings. A PIN that is not four decimal digits is refused before sending: one
    // console line, and `done` never runs.
    bool save(const KidsModeConfiguration& configuration, std::function<void(fnd::ErrorPtr)> done);
    // Proves the account password by signing in again as the last subscriber; false without a
    // back-end client.
    bool signIn(const std::string& password, std::function<void(fnd::ErrorPtr)> done);

    // ---- The wrong-PIN wait (KidsModeExitBackOff) ----
    double waitRemaining() const;
    // Tells the client the wait now, and every second while it runs.
    void followWait();
    // The account password proved the user: the wait ends with the PIN it guarded.
    void endWait();

  private:
    explicit PINScreenFlow(std::weak_ptr<PINScreenFlowClient> client) : client_(std::move(client)) {}
    void setBusy(bool busy);
    bool read(
        std::function<void(PINScreenFlow&, std::shared_ptr<KidsModeConfiguration>, fnd::ErrorPtr)> deliver);
    // Queues a reply (from any thread) for the main thread: there, while the flow lives, it is idle
    // and no longer busy when `deliver` runs.
    static void answer(std::weak_ptr<PINScreenFlow> weak, std::function<void(PINScreenFlow&)> deliver);

    std::weak_ptr<PINScreenFlowClient> client_;
    State state_ = State::Idle;
    std::shared_ptr<fnd::Timer> waitTimer_;
};
