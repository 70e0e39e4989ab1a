/*
 * Keeps the handlers of the remote controls, runs them on demand and stores the last published
 * now-playing dictionary. addTarget wraps a typed handler and passes it to addHandler; send later
 * walks that list. The commands have no lock, while one mutex guards the now-playing state.
 */
#include "media/RemoteCommands.h"

#include <algorithm>

namespace media {

namespace {
// Compares ownership rather than addresses, so a target that is already destroyed can still be
// matched and removed. Two empty pointers match as well.
bool sameOwner(const std::weak_ptr<const void>& a, const std::weak_ptr<const void>& b) {
    return !a.owner_before(b) && !b.owner_before(a);
}
}  // namespace

void RemoteCommand::addHandler(std::weak_ptr<const void> target, const std::string& action, Handler handler) {
    for (auto& entry : targets_)
        if (entry.action == action && sameOwner(entry.target, target)) {
            // Replacing in place keeps the entry's position, so registering again does not make it
            // the newest for send.
            entry.handler = std::move(handler);
            return;
        }
    targets_.push_back({std::move(target), action, std::move(handler)});
}

void RemoteCommand::removeTarget(const std::weak_ptr<const void>& target, const std::string& action) {
    std::erase_if(targets_, [&](const Target& entry) {
        return entry.action == action && sameOwner(entry.target, target);
    });
}

void RemoteCommand::removeTarget(const std::weak_ptr<const void>& target) {
    std::erase_if(targets_, [&](const Target& entry) { return sameOwner(entry.target, target); });
}

std::optional<RemoteCommandHandlerStatus> RemoteCommand::send(const RemoteCommandEvent& event) {
    if (!enabled_ || targets_.empty()) return std::nullopt;
    // A handler may remove targets: run over a copy. The first success handles the command: a screen
    // that registered twice must not toggle twice.
    auto targets = targets_;
    std::optional<RemoteCommandHandlerStatus> status;
    for (auto it = targets.rbegin(); it != targets.rend(); ++it) {
        // A handler that an earlier one removed during this pass still runs, because it is in the
        // copy.
        status = it->handler(event);
        if (*status == RemoteCommandHandlerStatus::Success) break;
    }
    return status;
}

RemoteCommandCenter& RemoteCommandCenter::shared() {
    static RemoteCommandCenter center;
    return center;
}

void RemoteCommandCenter::resetForTesting() {
    // A fresh command has no handlers and is disabled too, so tests must enable it again.
    play_ = {};
    pause_ = {};
    toggle_ = {};
    changePosition_ = {};
    receiving_ = false;
}

NowPlayingInfoCenter& NowPlayingInfoCenter::shared() {
    static NowPlayingInfoCenter center;
    return center;
}

fnd::Dictionary NowPlayingInfoCenter::nowPlayingInfo() const {
    std::lock_guard lock(mutex_);
    return info_;
}

void NowPlayingInfoCenter::setNowPlayingInfo(fnd::Dictionary info) {
    Observer observer;
    {
        std::lock_guard lock(mutex_);
        info_ = info;
        ++publishCount_;
        observer = observer_;
    }
    // Called after the lock is released: the mutex is not recursive, and an observer that reads
    // nowPlayingInfo() would otherwise deadlock.
    if (observer) observer(info);
}

void NowPlayingInfoCenter::setObserver(Observer observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::size_t NowPlayingInfoCenter::publishCount() const {
    std::lock_guard lock(mutex_);
    return publishCount_;
}

void NowPlayingInfoCenter::resetForTesting() {
    std::lock_guard lock(mutex_);
    info_ = {};
    publishCount_ = 0;
}

}  // namespace media
